#pragma once

#include "data_store.h"
#include "dialog.h"
#include "entry_fields.h"

#include <cstdint>
#include <string>
#include <vector>

namespace telvara {

// The entry an edit dialog works on, as the phone book found it when Edit was pressed.
// Each edit dialog holds its own, so that several can be open at once.
struct PhoneEditBuffer {
    std::int32_t index = 0;  // the record's place in phone.dat
    std::string oldName;     // the Name the record carried; Save rewrites it only while it still does
    std::string phone;
    std::string company;
    char sortLetter = ' ';
};

// Changes the Name, Phone and Company of one phone book entry; its letter stays.
class PhoneEditDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr const char* kTemplate = "DIALOG_12";
    static constexpr int kIdSave = 249;
    static constexpr int kIdCancel = 236;

    PhoneEditDialog(DataStore& store, PhoneEditBuffer entry);

    // Name, Phone or Company changed since the dialog opened.
    bool HoldsUnstoredText() const override;

signals:
    // The entry was rewritten, just before the dialog closes.
    void Saved();

protected:
    void SetUp() override;

private:
    void SaveChanges();

    DataStore& store_;
    PhoneEditBuffer entry_;
    EntryFields fields_;
    std::vector<std::string> opened_;  // the texts as the dialog showed them first
};

}  // namespace telvara
