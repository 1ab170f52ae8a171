#pragma once

#include "dialog_template.h"

#include <QDialog>
#include <QHash>

#include <functional>
#include <unordered_map>
#include <vector>

class QLabel;

namespace telvara::ui {

// Control ids every dialog shares.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// The base of every dialog: built from its template, with one handler per command id.
// Without a handler, ids 1 and 2 close the dialog; Esc and the window's Close send 2.
class Dialog : public QDialog {
    Q_OBJECT
public:
    explicit Dialog(const QString& templateName, QWidget* owner = nullptr);
    ~Dialog() override;

    // Runs the set-up step and shows the dialog as a window of its own, without owner;
    // the dialog deletes itself when it closes. The caller does not wait.
    void Open();
    // Runs the set-up step and the dialog modal over its owner only; returns the id that
    // closed it.
    int Execute();
    // Closes the dialog; a modal one returns the id from Execute.
    void CloseWindow(int id);

    // Runs the command of a control id, as a button press does.
    void Command(int id);

    // The widget of a control id (the first one in the template that is not a panel).
    QWidget* ControlWidget(int id) const;
    const DialogTemplate& Template() const { return template_; }

    // True while the dialog holds something the user typed and that is not stored yet,
    // which ending the program would throw away.
    virtual bool HoldsUnstoredText() const { return false; }

protected:
    // Runs once, after the controls exist and before the dialog is seen.
    virtual void SetUp() {}

    void OnCommand(int id, std::function<void()> handler);
    void OnCommands(int firstId, int lastId, const std::function<void(int)>& handler);

    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildControl(const ControlTemplate& control);
    void NameFields(const std::vector<QWidget*>& widgets);
    void SplitCaption(QLabel* caption, std::vector<std::size_t> fields, const std::vector<QWidget*>& widgets);
    void PlaceWindow();
    int TitleBarHeight() const;
    void RememberPlace();

    DialogTemplate template_;
    QHash<int, QWidget*> controls_;
    std::unordered_map<int, std::function<void()>> handlers_;
    QWidget* firstTabStop_ = nullptr;
    bool closing_ = false;
    bool shownBefore_ = false;
    // Where the framework put the window's inside when it opened, the how-manieth window
    // opened in this run it is, and whether its place has been looked at as it went.
    QPoint placedAt_;
    quint64 opening_ = 0;
    bool remembered_ = false;
};

// Builds a dialog of the given class and opens it as a window of its own.
template <class D, class... Args>
D* OpenDialog(Args&&... args)
{
    auto* dialog = new D(std::forward<Args>(args)...);
    dialog->Open();
    return dialog;
}

}  // namespace telvara::ui
