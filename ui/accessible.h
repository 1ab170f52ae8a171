#pragma once

namespace telvara::ui {

// Lets a screen reader see the dialogs as their users do: the panels and dip lines that
// only decorate are left out of a dialog's children, and a display reads as a named,
// read-only field holding its text. Installs once; every later call does nothing.
void InstallAccessibility();

// The property that marks a widget as decoration, left out of the accessibility tree.
inline constexpr const char* kDecorative = "decorative";

}  // namespace telvara::ui
