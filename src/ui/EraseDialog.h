#pragma once
// The erase dialog: a writer list and a burner of its own, the disc in the
// chosen writer, the erase settings, and the erase with its timed progress.
// The main window's Erase command opens it; the burn session opens it in its
// called-from-burn mode to erase a used rewritable disc before a burn.
#include <QDialog>
#include <memory>
#include <string>

#include "burn/CallBackEventer.h"
#include "burn/WriterList.h"
#include "project/Job.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tl {
class EraseJob;
class TsbBurner;
class UiThread;
class UserPrompts;
} // namespace tl

namespace tl::ui {

class TfrmEraseDisc : public QDialog, public tl::WriterListView, private tl::JobObserver {
public:
    // ui: the window's user-interface thread; prompts: where boxes go;
    // onStatus: where the status texts of the dialog's burner go (the main
    // window's status bar). The writers are searched at once, with the search
    // window; the controls wait for the search.
    TfrmEraseDisc(tl::UiThread& ui, tl::UserPrompts& prompts, QWidget* parent = nullptr,
                  tl::TsbCallBackEventer::StatusHandler onStatus = {});
    ~TfrmEraseDisc() override;

    // The burn session's mode: "Eject after erasing" cleared and disabled; a
    // successful erase closes the dialog (Accepted) with a status message
    // instead of a box.
    void SetCalledFromBurn(bool on);
    bool CalledFromBurn() const { return calledFromBurn_; }
    // An erase is under way; the dialog cannot be closed meanwhile.
    bool Erasing() const;
    // The writers are being searched.
    bool Searching() const;
    // The outcome of the last erase (Failed with an empty reason before any).
    const tl::JobResult& LastResult() const { return lastResult_; }

    tl::TsbBurner& Burner() { return *burner_; }
    tl::TsbWriterList& Writers() { return *writers_; }

    void btnRefreshClick();
    void btnEraseClick();
    // Leaves the dialog, unless an erase is under way.
    void reject() override;

    // tl::WriterListView
    void ClearWriters() override;
    void AddWriter(const std::string& text) override;
    void SetWriterIndex(int index) override;
    void DiscStateChanged() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // tl::JobObserver
    void JobProgressed(const tl::JobProgress& progress) override;
    void JobInfo(const std::string& text) override;

    void BuildControls();
    // Searches the writers; then runs when the list is filled.
    void RefreshWriters(std::function<void()> then);
    void WriterChosen(int index);
    void FillEraseSpeeds();
    void EnableEraseControls(bool enable);
    void EraseFinished(const tl::JobResult& result);

    tl::UiThread& ui_;
    tl::UserPrompts& prompts_;
    std::unique_ptr<tl::TsbBurner> burner_;
    std::unique_ptr<tl::TsbWriterList> writers_;
    std::unique_ptr<tl::EraseJob> job_;
    tl::JobResult lastResult_{tl::JobOutcome::Failed, {}, false};
    bool calledFromBurn_ = false;

    QLabel* lblDevice_ = nullptr;
    QComboBox* cmbDevice_ = nullptr;
    QPushButton* btnRefresh_ = nullptr;
    QLabel* lblDiscSyteSource_ = nullptr;
    QLabel* lblDiscSyteSource1_ = nullptr;
    QLabel* lblFreeSource_ = nullptr;
    QLabel* lblFreeSource1_ = nullptr;
    QLabel* lblOnDiscSource_ = nullptr;
    QLabel* lblOnDiscSource1_ = nullptr;
    QLabel* lblErase_Speed_ = nullptr;
    QComboBox* cmbEraseSpeed_ = nullptr;
    QCheckBox* chkQuickErase_ = nullptr;
    QCheckBox* chkEjectAfterErase_ = nullptr;
    QLabel* lblDescription_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QProgressBar* prgTotal_ = nullptr;
    QLabel* lblPencent_ = nullptr;
    QPushButton* btnErase_ = nullptr;
};

} // namespace tl::ui
