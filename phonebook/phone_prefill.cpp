/*
 * Keeps the last caller handed on in a function-local static, built on first use.
 */
#include "phone_prefill.h"

#include "fields.h"

namespace telvara {

void PhonePrefill::Set(std::string_view name, std::string_view phone)
{
    name_ = FitText(name, kNameWidth);
    phone_ = FitText(phone, kPhoneWidth);
}

PhonePrefill& ThePhonePrefill()
{
    static PhonePrefill prefill;
    return prefill;
}

}  // namespace telvara
