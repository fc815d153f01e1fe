#pragma once
// Shows menu page 1 as the disc will show it (made by the core's menu
// preview), at its size on a 4:3 screen, with a button that closes it.
#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;

namespace tl {
struct Picture;
}

namespace tl::ui {

class TfrmMenuPreview : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMenuPreview(QWidget* parent);

    void ShowPicture(const tl::Picture& picture);
    const QImage& Picture() const { return image_; }
    // The current catalogue texts into the caption and the button.
    void ApplyTexts();

private:
    QLabel* imgPage_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    QImage image_;
};

} // namespace tl::ui
