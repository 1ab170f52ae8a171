#pragma once

#include "controls.h"
#include "data_store.h"
#include "dialog.h"
#include "entry_fields.h"

#include <string>
#include <vector>

namespace telvara {

// A new phone book entry: Name, Phone and Company, filed under the letter in Store Under.
// It starts from the caller in PhonePrefill; Save appends the entry to phone.dat.
class PhoneEntryDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr const char* kTemplate = "DIALOG_8";
    static constexpr int kIdSave = 235;
    static constexpr int kIdCancel = 236;
    static constexpr int kIdStoreUnder = 247;
    // Button 300 + n puts the n-th letter of the alphabet into Store Under.
    static constexpr int kIdLetterA = 301;
    static constexpr int kIdLetterZ = 326;

    explicit PhoneEntryDialog(DataStore& store);

    // Name, Phone, Company or Store Under changed since the dialog opened or saved.
    bool HoldsUnstoredText() const override;

protected:
    void SetUp() override;

private:
    void PutLetter(int id);
    void HoldDownStoreUnder();
    void SaveEntry();
    // Name, Phone, Company and Store Under as they stand.
    std::vector<std::string> Typed() const;

    DataStore& store_;
    EntryFields fields_;
    ui::Edit storeUnder_;
    ui::ButtonRow letters_;  // the letter in Store Under stays down
    std::vector<std::string> stored_;  // what Typed() gave when the dialog opened or last saved
};

}  // namespace telvara
