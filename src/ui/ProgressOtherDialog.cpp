/*
 * Shows the progress of one authoring step: a bold info line, a gradient bar with a percentage
 * drawn over it, an elapsed-time line and a Cancel button. SetupStep, the JobObserver calls and
 * SetProgress feed the bar and texts, and two timers run beside them: timer_ advances the bar
 * through CreepingTick, and tmTime_ adds one second per tick to the elapsed line. Cancel asks
 * through prompts_, which is the caller's object or an owned QtPrompts, and only then calls
 * onCancelBurn. Users cannot close the window; Close sets closingByProgram_ so that closeEvent
 * lets the program's own close through.
 */
#include "ui/ProgressOtherDialog.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "authoring/AuthoringSteps.h"
#include "lang/Catalogue.h"
#include "ui/GradientBar.h"
#include "ui/Look.h"
#include "ui/QtPrompts.h"

namespace tl::ui {

// A title hint without any button hints gives a title bar with no system buttons, so the window
// ends only through Close.
TfrmProgressOther::TfrmProgressOther(QWidget* parent, tl::UserPrompts* prompts)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // Runs before any widget exists, so prompts_ is never null when Cancel is later clicked.
    SetPrompts(prompts);
    setObjectName("frmProgressOther");
    setFont(WindowFont());
    setFixedSize(534, 139);
    setWindowTitle("Burn DVD Step - ...");

    lblInfo_ = new QLabel(this);
    lblInfo_->setObjectName("lblInfo");
    QFont bold = font();
    bold.setBold(true);
    lblInfo_->setFont(bold);
    lblInfo_->setGeometry(9, 16, 515, 18);

    prgStatus_ = new GradientBar(this);
    prgStatus_->setObjectName("prgStatus");
    prgStatus_->setGeometry(6, 40, 515, 25);
    prgStatus_->setEndColor(QColor(35, 126, 216));
    prgStatus_->setBorderColor(QColor(68, 68, 62));

    // Created after the bar and raised so that it draws on top of it; the translucent background
    // lets the bar show through around the digits.
    lblPercent_ = new QLabel("0%", this);
    lblPercent_->setObjectName("lblPercent");
    lblPercent_->setAttribute(Qt::WA_TranslucentBackground);
    lblPercent_->setGeometry(249, 46, 40, 14);
    lblPercent_->raise();

    lblTime_ = new QLabel(this);
    lblTime_->setObjectName("lblTime");
    lblTime_->setGeometry(7, 72, 300, 16);

    auto* panel = new QFrame(this);
    panel->setObjectName("pnlBottom");
    panel->setGeometry(0, 90, 534, 49);
    auto* line = new QFrame(panel);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, 0, 534, 2);
    btnCancel_ = new QPushButton(Q(Text("STR_Cancel")), panel);
    btnCancel_->setObjectName("btnCancel");
    btnCancel_->setGeometry(404, 12, 119, 25);
    btnCancel_->setDefault(true);
    btnCancel_->setAutoDefault(true);
    connect(btnCancel_, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    timer_ = new QTimer(this);
    timer_->setObjectName("Timer");
    timer_->setInterval(kCreepingInterval);
    connect(timer_, &QTimer::timeout, this, [this] { TimerTick(); });
    tmTime_ = new QTimer(this);
    tmTime_->setObjectName("tmTime");
    tmTime_->setInterval(kElapsedInterval);
    connect(tmTime_, &QTimer::timeout, this, [this] { tmTimeTick(); });

    // The percentage follows the bar only when its value really changes.
    connect(prgStatus_, &GradientBar::valueChanged, this,
            [this](int value) { lblPercent_->setText(Q(PercentText(value))); });

    // Starts the counter at zero with an empty time line, before the first show.
    ResetCounter();
}

TfrmProgressOther::~TfrmProgressOther() = default;

// A null argument falls back to one owned QtPrompts, created on the first such call and reused by
// later ones.
void TfrmProgressOther::SetPrompts(tl::UserPrompts* prompts)
{
    if (prompts) {
        prompts_ = prompts;
        return;
    }
    if (!ownPrompts_)
        ownPrompts_ = std::make_unique<QtPrompts>();
    prompts_ = ownPrompts_.get();
}

// An unknown step number leaves caption, texts, button and timer exactly as they were.
void TfrmProgressOther::SetupStep(int step)
{
    const AuthoringStepSetup* setup = FindAuthoringStep(step);
    if (!setup)
        return;
    setWindowTitle(Q(Text(setup->captionKey)));
    lblInfo_->setText(Q(Text(setup->infoKey)));
    btnCancel_->setText(Q(Text(kAuthoringCancelKey)));
    btnCancel_->setEnabled(setup->cancelEnabled);
    // Steps without a creeping timer stop it, so a timer left running by a previous step does not
    // keep moving the bar.
    if (setup->creepingTimer)
        timer_->start();
    else
        timer_->stop();
}

void TfrmProgressOther::SetCaption(const std::string& caption)
{
    setWindowTitle(Q(caption));
}

void TfrmProgressOther::SetInfo(const std::string& info)
{
    lblInfo_->setText(Q(info));
}

// The percentage label is updated by the bar's valueChanged signal, not here.
void TfrmProgressOther::SetProgress(int percent)
{
    prgStatus_->setValue(percent);
}

int TfrmProgressOther::Progress() const
{
    return prgStatus_->value();
}

void TfrmProgressOther::StartElapsedTimer()
{
    tmTime_->start();
}

// Clears the flag even when already visible, so a later close attempt by the user is refused
// again; open() returns at once instead of waiting.
void TfrmProgressOther::ShowForRun()
{
    closingByProgram_ = false;
    if (isVisible())
        return;
    setWindowModality(Qt::ApplicationModal);
    open();
}

// A negative percent carries no value, so the bar keeps its current position, for example one
// reached by creeping.
void TfrmProgressOther::JobProgressed(const tl::JobProgress& progress)
{
    if (progress.percent >= 0)
        SetProgress(progress.percent);
}

void TfrmProgressOther::JobInfo(const std::string& text)
{
    SetInfo(text);
}

void TfrmProgressOther::ShowModeless()
{
    closingByProgram_ = false;
    show();
}

// The flag is set before closing so that closeEvent accepts a close event that arrives during this
// call; a hidden dialog is only hidden.
void TfrmProgressOther::Close()
{
    closingByProgram_ = true;
    if (isVisible())
        done(QDialog::Accepted);
    else
        hide();
}

bool TfrmProgressOther::IsShowing() const
{
    return isVisible();
}

// The next position comes from CreepingTick applied to the bar's current value.
void TfrmProgressOther::TimerTick()
{
    SetProgress(CreepingTick(prgStatus_->value()));
}

// Adds one whole second per tick whatever the timer's interval, then rewrites the time text from
// the total.
void TfrmProgressOther::tmTimeTick()
{
    elapsed_ += std::chrono::seconds(1);
    lblTime_->setText(Q(ElapsedTimeText(elapsed_)));
}

// Rechecks the button because the method is public and reachable through Esc. It confirms first,
// then disables the button so a second click cannot call onCancelBurn twice; onCancelBurn may be
// empty.
void TfrmProgressOther::btnCancelClick()
{
    if (!btnCancel_->isEnabled())
        return;
    if (prompts_->Message(Text("STR_PROCESSOTHER_AbortProc"), Text("STR_Question"), MsgKind::Information,
                          MsgButtons::OkCancel) != MsgResult::Ok)
        return;
    lblInfo_->setText(Q(Text("STR_PROCESSOTHER_Aborting")));
    btnCancel_->setEnabled(false);
    if (onCancelBurn)
        onCancelBurn();
}

bool TfrmProgressOther::CreepingTimerActive() const
{
    return timer_->isActive();
}

bool TfrmProgressOther::ElapsedTimerActive() const
{
    return tmTime_->isActive();
}

void TfrmProgressOther::showEvent(QShowEvent* event)
{
    // Restoring from the task bar is not a new showing.
    if (!event->spontaneous())
        ResetCounter();
    QDialog::showEvent(event);
}

void TfrmProgressOther::closeEvent(QCloseEvent* event)
{
    // No close box: only the program closes this dialog.
    if (closingByProgram_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// Never calls QDialog::reject, so Esc cannot close the dialog; while the button is disabled Esc
// does nothing.
void TfrmProgressOther::reject()
{
    // Esc presses Cancel, which only works while burning.
    if (btnCancel_->isEnabled())
        btnCancelClick();
}

// Clears only the counter and its text; tmTime_ keeps running if it was active.
void TfrmProgressOther::ResetCounter()
{
    elapsed_ = std::chrono::seconds::zero();
    lblTime_->setText(QString());
}

} // namespace tl::ui
