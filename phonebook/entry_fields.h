#pragma once

#include "controls.h"
#include "dialog.h"
#include "records.h"

#include <string>
#include <string_view>
#include <vector>

namespace telvara {

// The Name, Phone and Company fields that both phone book entry editors have, with the
// same ids and typing limits.
class EntryFields {
public:
    static constexpr int kIdName = 233;
    static constexpr int kIdPhone = 234;
    static constexpr int kIdCompany = 241;

    explicit EntryFields(ui::Dialog& dialog);

    void Show(std::string_view name, std::string_view phone, std::string_view company);
    // The three texts as they stand, into the record's fields.
    void CopyInto(PhoneRecord& record) const;
    // Name, Phone and Company as they stand.
    std::vector<std::string> Texts() const;
    // Why the typed number cannot be stored (the text of the box that says so); empty when
    // it can, or when it is the number shown and left alone.
    std::string PhoneRefusal() const;

private:
    ui::Edit name_;
    ui::Edit phone_;
    ui::Edit company_;
    std::string shownPhone_;
};

}  // namespace telvara
