#pragma once

#include "controls.h"
#include "data_store.h"
#include "dialog.h"

#include <cstdint>
#include <optional>
#include <string>

namespace telvara {

// The phone book: the entries filed under one letter at a time, to dial, delete or edit;
// Add starts a new entry. Each line stands for the record it was read from.
class PhoneBookDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr const char* kTemplate = "DIALOG_7";
    // Button 200 + n lists the n-th letter of the alphabet.
    static constexpr int kIdLetterA = 201;
    static constexpr int kIdLetterZ = 226;
    static constexpr int kIdEntries = 227;
    static constexpr int kIdDial = 229;
    static constexpr int kIdAdd = 230;
    static constexpr int kIdDelete = 231;
    static constexpr int kIdQuit = 232;
    static constexpr int kIdEdit = 238;

    explicit PhoneBookDialog(DataStore& store);

    // The letter whose entries the list shows; none before the first letter button.
    std::optional<char> LetterShown() const { return letter_; }

    // Adds the contacts of a vCard or CSV file to the phone book after the user's yes, as
    // a file dropped on the window does.
    void ImportContactFile(const QString& path);

protected:
    // A vCard or CSV file dragged from the file manager and dropped on the window.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The selected line: its Name and the record it stands for.
    struct Line {
        std::string name;
        std::int32_t index;
    };
    std::optional<Line> SelectedLine() const;
    // Where the line stands now; the list may have been rebuilt while a box was open.
    int RowOf(const Line& line) const;

    bool ShowLetter(char letter);
    void PressLetter(char letter);
    void ShowLetterAgain();
    void DeleteEntry();
    void EditEntry();
    void DialEntry();

    DataStore& store_;
    ui::ListBox entries_;
    ui::ButtonRow letters_;
    std::optional<char> letter_;
};

}  // namespace telvara
