#include "entry_fields.h"

namespace telvara {
namespace {

// Typing limits, one less than these sizes: Name and Company 34 characters, Phone 14.
constexpr int kNameSize = 35;
constexpr int kPhoneSize = 15;
constexpr int kCompanySize = 35;

// Get-text sizes: whatever the record's field holds, so that a text shown from a record
// and left alone goes back whole.
constexpr int kNameMax = static_cast<int>(PhoneRecord::kNameWidth);
constexpr int kPhoneMax = static_cast<int>(PhoneRecord::kPhoneWidth);
constexpr int kCompanyMax = static_cast<int>(PhoneRecord::kCompanyWidth);

}  // namespace

EntryFields::EntryFields(ui::Dialog& dialog)
    : name_(dialog, kIdName, kNameSize), phone_(dialog, kIdPhone, kPhoneSize),
      company_(dialog, kIdCompany, kCompanySize)
{
}

void EntryFields::Show(std::string_view name, std::string_view phone, std::string_view company)
{
    name_.SetText(name);
    phone_.SetText(phone);
    company_.SetText(company);
}

void EntryFields::CopyInto(PhoneRecord& record) const
{
    record.SetName(name_.GetText(kNameMax));
    record.SetPhone(phone_.GetText(kPhoneMax));
    record.SetCompany(company_.GetText(kCompanyMax));
}

std::vector<std::string> EntryFields::Texts() const
{
    return {name_.GetText(kNameMax), phone_.GetText(kPhoneMax), company_.GetText(kCompanyMax)};
}

}  // namespace telvara
