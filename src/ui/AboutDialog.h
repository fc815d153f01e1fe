#pragma once
// The about box: the application title, the version, the copyright line and
// the two product addresses, whose clicks open them through the desktop.
#include <QDialog>

class QLabel;
class QPushButton;

namespace tl::ui {

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent);

    void lblOnlineResourcesClick();
    void lblTechnicalSupportClick();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void FormShow();

    QLabel* imgIcon_ = nullptr;
    QLabel* lblApplicationTitle_ = nullptr;
    QLabel* lblVersion_ = nullptr;
    QLabel* lblVersionText_ = nullptr;
    QLabel* lblCopyright_ = nullptr;
    QLabel* lblCopyrightText_ = nullptr;
    QLabel* lblOnlineResources_ = nullptr;
    QLabel* lblTechnicalSupport_ = nullptr;
    QPushButton* btnOK_ = nullptr;
};

// The Help menu's two link commands.
void OpenOnlineResources();
void ContactTechnicalSupport();

} // namespace tl::ui
