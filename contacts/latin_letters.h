#pragma once

#include <QString>

#include <functional>

namespace telvara {

// A name in Latin letters, for a phone book whose files hold Windows-1252 alone: every
// run of characters that `held` refuses is transliterated through ICU (李小龍 is
// "Li Xiaolong", 김민수 "Gim Minsu", Иван "Ivan", Νίκος "Nikos"), without marks; what even
// that leaves outside Windows-1252 (an emoji) stays as it is, for the caller to mark. Text that Windows-1252
// holds is never touched.
QString InLatinLetters(const QString& text, const std::function<bool(QChar)>& held);

}  // namespace telvara
