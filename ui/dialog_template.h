#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

namespace telvara::ui {

enum class ControlKind {
    PushButton,
    BitmapButton,  // shows the three bitmaps of its id instead of a caption
    Edit,
    Static,
    ListBox,
    ComboBox,      // drop-down list
    CheckBox,      // ticks and unticks itself
    Shade,         // panel or dip line; sends no commands
};

// Shade styles: recessed group panel, horizontal and vertical dip lines, raised panel.
enum class ShadeStyle { GroupPanel = 1, HorizontalLine = 2, VerticalLine = 3, RaisedPanel = 0x8001 };

struct ControlTemplate {
    int id = -1;
    ControlKind kind = ControlKind::Static;
    QString text;
    // What a pointer resting on the control shows, and the name a screen reader gives it:
    // a control showing a picture has no caption to tell it by.
    QString tip;
    // The key that presses a button without a caption to underline a letter in ("Alt+P").
    QString key;
    // The name a screen reader gives a field whose caption does not tell it apart (one
    // caption over two fields, or none).
    QString name;
    // What a screen reader adds after a control's name: how to work it from the keyboard
    // where its caption only speaks of the mouse.
    QString description;
    QRect rect;  // dialog units
    ShadeStyle shade = ShadeStyle::GroupPanel;
    bool isDefault = false;
    bool tabStop = false;
    bool border = false;
    bool centered = false;
    bool sorted = false;
    bool multiLine = false;
    bool readOnly = false;  // an edit the user cannot change; a check box that only shows
    bool upperCase = false;
    bool verticalScroll = false;  // a static with it scrolls when its text does not fit
};

struct DialogTemplate {
    QString name;
    QString caption;
    QRect rect;  // dialog units, from the screen's top-left corner
    bool placed = true;  // false: the window system places it (over its owner)
    bool minimizeBox = false;
    std::vector<ControlTemplate> controls;  // template order, which is also the tab order
};

// Loads a template from the program's resources; the name is matched without regard to
// case. Throws std::runtime_error when there is no such template or it cannot be read.
DialogTemplate LoadDialogTemplate(const QString& name);

// Parses a template's text; throws std::runtime_error naming what is wrong.
DialogTemplate ParseDialogTemplate(const QString& name, const QByteArray& json);

}  // namespace telvara::ui
