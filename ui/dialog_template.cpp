#include "dialog_template.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace telvara::ui {
namespace {

// Never returning lets callers use a lookup's result straight after the check. Both values go into
// one arg call, so a "%2" inside the name is not replaced in turn.
[[noreturn]] void Malformed(const QString& name, const QString& what)
{
    throw std::runtime_error(QStringLiteral("dialog template %1: %2").arg(name, what).toStdString());
}

QRect RectOf(const QString& name, const QJsonObject& object)
{
    const QJsonArray at = object.value("at").toArray();
    const QJsonArray size = object.value("size").toArray();
    // A missing array counts as empty, so "size" is required, while "at" may be left out but not
    // left incomplete.
    if (size.size() != 2 || (object.contains("at") && at.size() != 2)) {
        Malformed(name, "\"at\" and \"size\" need two numbers each");
    }
    // Empty here means that "at" is absent: a size of [50, 14] alone gives a rectangle at 0, 0.
    if (at.isEmpty()) {
        return QRect(0, 0, size[0].toInt(), size[1].toInt());
    }
    return QRect(at[0].toInt(), at[1].toInt(), size[0].toInt(), size[1].toInt());
}

ControlKind KindOf(const QString& name, const QString& kind)
{
    static const QHash<QString, ControlKind> kinds = {
        {"button", ControlKind::PushButton}, {"bitmapbutton", ControlKind::BitmapButton},
        {"edit", ControlKind::Edit},         {"static", ControlKind::Static},
        {"listbox", ControlKind::ListBox},   {"combobox", ControlKind::ComboBox},
        {"checkbox", ControlKind::CheckBox}, {"shade", ControlKind::Shade},
    };
    const auto found = kinds.find(kind);
    // A missing kind arrives as an empty string and is refused too. The match is exact, so
    // "Button" fails.
    if (found == kinds.end()) {
        Malformed(name, "unknown control kind \"" + kind + "\"");
    }
    return *found;
}

// Controls that take the focus by Tab unless the template says otherwise.
bool TabStopByDefault(ControlKind kind)
{
    return kind != ControlKind::Static && kind != ControlKind::Shade;
}

ControlTemplate ControlOf(const QString& name, const QJsonObject& object)
{
    ControlTemplate control;
    control.id = object.value("id").toInt(-1);
    control.kind = KindOf(name, object.value("kind").toString());
    control.text = object.value("text").toString();
    control.tip = object.value("tip").toString();
    control.key = object.value("key").toString();
    control.name = object.value("name").toString();
    control.description = object.value("description").toString();
    control.rect = RectOf(name, object);
    control.tabStop = TabStopByDefault(control.kind);
    if (control.kind == ControlKind::Shade) {
        const int style = object.value("style").toInt(1);
        if (style != 1 && style != 2 && style != 3 && style != 0x8001) {
            Malformed(name, QStringLiteral("unknown shade style %1").arg(style));
        }
        control.shade = static_cast<ShadeStyle>(style);
    }
    for (const QJsonValue flag : object.value("flags").toArray()) {
        const QString f = flag.toString();
        if (f == "default") control.isDefault = true;
        else if (f == "tabstop") control.tabStop = true;
        else if (f == "notabstop") control.tabStop = false;
        else if (f == "border") control.border = true;
        else if (f == "center") control.centered = true;
        else if (f == "sorted") control.sorted = true;
        else if (f == "multiline") control.multiLine = true;
        else if (f == "readonly") control.readOnly = true;
        else if (f == "uppercase") control.upperCase = true;
        else if (f == "vscroll") control.verticalScroll = true;
        else Malformed(name, "unknown flag \"" + f + "\"");
    }
    return control;
}

}  // namespace

DialogTemplate ParseDialogTemplate(const QString& name, const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        Malformed(name, error.errorString());
    }
    const QJsonObject root = document.object();
    DialogTemplate dialog;
    dialog.name = name;
    dialog.caption = root.value("caption").toString();
    dialog.rect = RectOf(name, root);
    // The rectangle cannot tell this: "at" [0, 0] and no "at" both give the origin.
    dialog.placed = root.contains("at");
    dialog.minimizeBox = root.value("minimizeBox").toBool(false);
    for (const QJsonValue control : root.value("controls").toArray()) {
        dialog.controls.push_back(ControlOf(name, control.toObject()));
    }
    return dialog;
}

// The templates are compiled in and never change while the program runs: each is parsed
// the first time a dialog asks for it and kept. A template that fails to load is not kept,
// so every asking throws.
DialogTemplate LoadDialogTemplate(const QString& name)
{
    static QHash<QString, DialogTemplate> loaded;
    // One spelling serves the cache and the resource path, so "About" and "ABOUT" share an entry
    // and the resource's own name must be lower case.
    const QString key = name.toLower();
    auto found = loaded.constFind(key);
    if (found == loaded.constEnd()) {
        QFile file(QStringLiteral(":/dialogs/%1.json").arg(key));
        if (!file.open(QIODevice::ReadOnly)) {
            Malformed(name, "no such template");
        }
        found = loaded.insert(key, ParseDialogTemplate(name, file.readAll()));
    }
    // The template carries the name it was asked by, whatever the case of that asking.
    DialogTemplate dialog = *found;
    dialog.name = name;
    return dialog;
}

}  // namespace telvara::ui
