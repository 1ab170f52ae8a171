#include "message_csv.h"

#include "cp1252.h"

#include <string_view>

namespace telvara {
namespace {

constexpr std::string_view kHeader =
    "id,for,caller,phone,returning_your_call,please_call,will_call_again,urgent,text,posted_by,time,date,read";

void AppendField(std::string& row, std::string_view utf8)
{
    const bool quoted = utf8.find_first_of("\",\r\n") != std::string_view::npos ||
                        (!utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' '));
    if (!quoted) {
        row += utf8;
        return;
    }
    row += '"';
    for (const char c : utf8) {
        if (c == '"') {
            row += '"';
        }
        row += c;
    }
    row += '"';
}

// A spreadsheet takes a cell that begins with one of these as a formula, which could run
// what a caller's name or a message's text says (=HYPERLINK(...), a DDE command).
bool ReadsAsFormula(std::string_view utf8)
{
    return !utf8.empty() && std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos;
}

// A stored text as its cell: a leading apostrophe keeps one that would read as a formula
// as text, as spreadsheets themselves do; every other text is written as it stands.
void AppendText(std::string& row, const std::string& stored)
{
    std::string utf8 = ui::FromCp1252(stored).toStdString();
    if (ReadsAsFormula(utf8)) {
        utf8.insert(utf8.begin(), '\'');
    }
    AppendField(row, utf8);
}

// A flag is ticked only when it holds exactly 1, as the reader shows it.
std::string_view Flag(std::int16_t value)
{
    return value == 1 ? "1" : "0";
}

}  // namespace

std::string MessagesCsv(std::span<const ExportedMessage> messages)
{
    std::string csv(kHeader);
    csv += "\r\n";
    for (const ExportedMessage& exported : messages) {
        const MessageRecord& message = exported.record;
        csv += std::to_string(message.MessageId());
        for (const std::string& text : {message.ForUser(), message.CallerName(), message.Phone()}) {
            csv += ',';
            AppendText(csv, text);
        }
        for (const std::int16_t flag :
             {message.ReturnedCall(), message.PleaseCall(), message.WillCallAgain(), message.Urgent()}) {
            csv += ',';
            csv += Flag(flag);
        }
        for (const std::string& text : {message.Text(), message.PostedBy(), message.Time(), message.Date()}) {
            csv += ',';
            AppendText(csv, text);
        }
        csv += exported.read ? ",1\r\n" : ",0\r\n";
    }
    return csv;
}

}  // namespace telvara
