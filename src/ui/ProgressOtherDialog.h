#pragma once
// The progress dialog of steps 2 to 6 (menu pages, XML files, menu videos,
// DVD authoring, burning) and of burning an existing VIDEO_TS folder.
#include <QDialog>
#include <chrono>
#include <functional>

#include "project/Job.h"

class QLabel;
class QPushButton;
class QTimer;

namespace tl {
class UserPrompts;
}

namespace tl::ui {

class GradientBar;
class QtPrompts;

class TfrmProgressOther : public QDialog, public tl::JobObserver {
    Q_OBJECT
public:
    // prompts: where the Cancel question goes; nullptr means message boxes.
    explicit TfrmProgressOther(QWidget* parent = nullptr, tl::UserPrompts* prompts = nullptr);
    ~TfrmProgressOther() override;

    void SetPrompts(tl::UserPrompts* prompts);

    // Called after the user confirmed the Cancel question: the burner is to stop.
    std::function<void()> onCancelBurn;

    // tl::JobObserver: the step's progress and information.
    void JobProgressed(const tl::JobProgress& progress) override;
    void JobInfo(const std::string& text) override;

    // Caption, info text, Cancel button and creeping timer for a step (2..6).
    void SetupStep(int step);
    void SetCaption(const std::string& caption);
    void SetInfo(const std::string& info);
    void SetProgress(int percent);
    int Progress() const;
    void StartElapsedTimer();
    // Shows the dialog, modal for the application, without waiting for it.
    void ShowForRun();
    void ShowModeless();
    void Close();
    bool IsShowing() const;

    // Timer handlers, public so that they can be driven without waiting.
    void TimerTick();
    void tmTimeTick();
    void btnCancelClick();

    bool CreepingTimerActive() const;
    bool ElapsedTimerActive() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void ResetCounter();

    std::unique_ptr<QtPrompts> ownPrompts_;
    tl::UserPrompts* prompts_ = nullptr;
    QLabel* lblInfo_ = nullptr;
    GradientBar* prgStatus_ = nullptr;
    QLabel* lblPercent_ = nullptr;
    QLabel* lblTime_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QTimer* timer_ = nullptr;
    QTimer* tmTime_ = nullptr;
    std::chrono::seconds elapsed_{0}; // whole seconds counted by tmTime
    bool closingByProgram_ = false;
};

} // namespace tl::ui
