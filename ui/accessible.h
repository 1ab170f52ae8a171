#pragma once

#include <QString>

#include <initializer_list>

namespace telvara::ui {

class Dialog;

// Lets a screen reader see the dialogs as their users do: the panels and dip lines that
// only decorate are left out of a dialog's children, and a display reads as a named,
// read-only field holding its text. Installs once; every later call does nothing.
void InstallAccessibility();

// Tells a screen reader what a command put on show, in one announcement: the text becomes
// the description of the controls of the ids and of the push button that has the focus
// (said whenever one of them takes the focus, so at the opening too), and, while the
// dialog is on the screen, a notification of the dialog's that a screen reader says at once.
void Announce(Dialog& dialog, std::initializer_list<int> ids, const QString& text);

// The property that marks a widget as decoration, left out of the accessibility tree.
inline constexpr const char* kDecorative = "decorative";

}  // namespace telvara::ui
