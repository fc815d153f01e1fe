#pragma once
// The template chooser: a grid of the installed template previews, OK and
// Cancel. Grid position p stands for template p + 1.
#include <QDialog>
#include <string>

#include "platform/UserPrompts.h"

class QListWidget;
class QPushButton;

namespace tl::ui {

class TfrmTemplate : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTemplate(QWidget* parent = nullptr);

    // Caption and button texts from the language catalogue.
    void ApplyTexts();
    // Clears the grid, adds every picture of previewDir and selects grid
    // position templateIndex - 1 (nothing when there is no such position).
    // Pictures named by a number come first, in the order of their numbers,
    // so that template k sits at position k - 1 also with ten or more
    // templates; other pictures follow in name order.
    void Fill(const std::string& previewDir, int templateIndex);
    // The selected grid position, -1 when nothing is selected.
    int SelectedPosition() const;

    QListWidget* View() const { return imvView_; }
    QPushButton* OkButton() const { return btnOK_; }
    QPushButton* CancelButton() const { return btnCancel_; }

private:
    QListWidget* imvView_;
    QPushButton* btnOK_;
    QPushButton* btnCancel_;
};

// The choose command: fills the dialog, shows it modally and, when it ends
// with OK, stores the chosen template (TemplateIndex = position + 1) and its
// folder (TemplateDir). A template that cannot make menu pages is refused
// with a message that says why, and the previous one stays. True when a
// template was chosen.
bool ChooseTemplate(TfrmTemplate& dialog, UserPrompts& prompts);

} // namespace tl::ui
