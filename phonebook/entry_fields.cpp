#include "entry_fields.h"

#include "phone_number.h"

#include <string>

namespace telvara {
namespace {

// Typing limits, one less than these sizes: Name and Company 34 characters. A number may
// be typed with its blanks, dashes and extension, up to 40 characters: Save fits it into
// the record's 15 without losing a digit, or refuses it.
constexpr int kNameSize = 35;
constexpr int kPhoneTypedSize = 41;
constexpr int kCompanySize = 35;

// The widths of the record's fields: a text shown from a record and left alone goes back whole.
constexpr int kNameMax = static_cast<int>(PhoneRecord::kNameWidth);
constexpr int kPhoneMax = static_cast<int>(PhoneRecord::kPhoneWidth);
constexpr int kCompanyMax = static_cast<int>(PhoneRecord::kCompanyWidth);

// Whether the record's field holds the text whole, filling its width without a terminator
// as another program may store it: storing the text again would cut its last character.
bool HeldWhole(const std::string& shown, int width, const std::string& held)
{
    return shown.size() == static_cast<std::size_t>(width) && shown == held;
}

}  // namespace

EntryFields::EntryFields(ui::Dialog& dialog)
    : name_(dialog, kIdName, kNameSize), phone_(dialog, kIdPhone, kPhoneTypedSize),
      company_(dialog, kIdCompany, kCompanySize)
{
}

void EntryFields::Show(std::string_view name, std::string_view phone, std::string_view company)
{
    name_.SetText(name);
    phone_.SetText(phone);
    shownPhone_ = phone_.GetText(kPhoneTypedSize);
    company_.SetText(company);
}

void EntryFields::CopyInto(PhoneRecord& record) const
{
    if (const std::string name = name_.GetText(kNameMax + 1); !HeldWhole(name, kNameMax, record.Name())) {
        record.SetName(name);
    }
    // A number shown from a record and left alone is stored text and goes back as it was;
    // a typed one is fitted to the field.
    if (const std::string phone = phone_.GetText(kPhoneTypedSize); phone != shownPhone_) {
        record.SetPhone(contacts::FitPhoneNumber(phone, kPhoneMax - 1).number);
    } else if (!HeldWhole(phone, kPhoneMax, record.Phone())) {
        record.SetPhone(phone);
    }
    if (const std::string company = company_.GetText(kCompanyMax + 1);
        !HeldWhole(company, kCompanyMax, record.Company())) {
        record.SetCompany(company);
    }
}

std::string EntryFields::PhoneRefusal() const
{
    const std::string phone = phone_.GetText(kPhoneTypedSize);
    if (phone == shownPhone_ || contacts::FitPhoneNumber(phone, kPhoneMax - 1).Fits()) {
        return {};
    }
    return contacts::TooLongPhoneText(phone, kPhoneMax - 1);
}

std::vector<std::string> EntryFields::Texts() const
{
    return {name_.GetText(kNameMax), phone_.GetText(kPhoneTypedSize), company_.GetText(kCompanyMax)};
}

}  // namespace telvara
