#pragma once
// The small always-on-top window of the device search: a busy strip, an info
// text and a Cancel button. The device finder drives it through
// tl::OperationProgressView.
#include <QDialog>
#include <functional>

#include "burn/OperationProgressView.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tl::ui {

class OperationProgressForm : public QDialog, public tl::OperationProgressView {
public:
    explicit OperationProgressForm(QWidget* parent = nullptr);

    void SetCaption(const std::string& text) override;
    void SetInfo(const std::string& text) override;
    void SetCancelVisible(bool visible) override;
    void SetCancelHandler(std::function<void()> handler) override;
    void ShowForm() override;
    void HideForm() override;

    bool Shown() const { return shown_; }
    QPushButton* CancelButton() const { return btnCancel_; }
    QLabel* CancellingLabel() const { return lblCancelling_; }
    QLabel* InfoLabel() const { return lblInfo_; }
    QProgressBar* Strip() const { return gifPregress_; }

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void PlaceStrip();
    void CancelPressed();

    QLabel* lblInfo_;
    QProgressBar* gifPregress_;
    QPushButton* btnCancel_;
    QLabel* lblCancelling_;
    std::function<void()> onCancel_;
    bool shown_ = false;
    QPoint dragOffset_;
    bool dragging_ = false;
};

} // namespace tl::ui
