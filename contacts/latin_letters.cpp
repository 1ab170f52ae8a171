#include "latin_letters.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <memory>

namespace telvara {
namespace {

icu::UnicodeString Unicode(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString Qt(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The transliterators, made once: ICU's rules for every script into Latin, and from
// Latin letters with marks to plain ASCII.
struct Transliterators {
    std::unique_ptr<icu::Transliterator> toLatin;
    std::unique_ptr<icu::Transliterator> toAscii;
};

const Transliterators& Ours()
{
    static const Transliterators ours = [] {
        Transliterators made;
        UErrorCode status = U_ZERO_ERROR;
        made.toLatin.reset(icu::Transliterator::createInstance("Any-Latin", UTRANS_FORWARD, status));
        status = U_ZERO_ERROR;
        made.toAscii.reset(icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
        return made;
    }();
    return ours;
}

// Scripts whose names are written without blanks, the family name first, in one syllable
// or character: "李小龍" is Li, then Xiaolong.
bool FamilyNameFirst(const QString& run)
{
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(run.isEmpty() ? 0 : run.at(0).unicode(), &status);
    return U_SUCCESS(status) && (script == USCRIPT_HAN || script == USCRIPT_HANGUL) && run.size() >= 2 &&
           run.size() <= 4;
}

QString Transliterated(const QString& run)
{
    const Transliterators& ours = Ours();
    if (!ours.toLatin) {
        return run;
    }
    icu::UnicodeString text = Unicode(run);
    ours.toLatin->transliterate(text);
    return Qt(text);
}

// Each word with a capital first letter, for scripts that have no capitals of their own.
QString Capitalised(QString words)
{
    bool start = true;
    for (QChar& c : words) {
        if (start && c.isLetter()) {
            c = c.toUpper();
        }
        start = c.isSpace() || c == QLatin1Char('-');
    }
    return words;
}

QString RunInLatin(const QString& run)
{
    const bool caseless = !run.isEmpty() && !run.at(0).isUpper() && !run.at(0).isLower();
    QString latin;
    if (FamilyNameFirst(run)) {
        QString given = Transliterated(run.mid(1));
        given.remove(QLatin1Char(' '));
        latin = Transliterated(run.left(1)) + QLatin1Char(' ') + given;
    } else {
        latin = Transliterated(run);
    }
    return caseless ? Capitalised(latin.toLower()) : latin;
}

}  // namespace

QString InLatinLetters(const QString& text, const std::function<bool(QChar)>& held)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (held(text.at(i)) && !text.at(i).isSurrogate()) {
            out += text.at(i++);
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && (text.at(i).isSurrogate() || !held(text.at(i)))) {
            ++i;
        }
        // The transliteration's marks (pinyin's tones, a Greek accent) go: "Li Xiaolong".
        icu::UnicodeString latin = Unicode(RunInLatin(text.mid(start, i - start)));
        if (Ours().toAscii) {
            Ours().toAscii->transliterate(latin);
        }
        out += Qt(latin);
    }
    return out;
}

}  // namespace telvara
