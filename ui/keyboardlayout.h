#pragma once
// Fields for Russian text ask for the Russian layout ("00000419") when they get the focus, code
// fields (ICD-10 codes) for the English one ("00000409"). On Linux the layout belongs to the
// desktop session: the request is passed to the input method as a locale hint, which input
// methods that support it follow; nothing is forced on the user's keyboard settings.
#include <QString>

class QWidget;

namespace medorin::ui {

inline constexpr const char* LayoutRussian = "00000419";
inline constexpr const char* LayoutEnglish = "00000409";

// Installs the request on the field; it is renewed each time the field gets the focus.
void switchKeyboardLayoutOnFocus(QWidget* field, const char* layoutId);
// The same, made each time the field loses the focus (for the fields that come next).
void switchKeyboardLayoutOnLeave(QWidget* field, const char* layoutId);
// The layout last requested for a field ("" when none).
QString requestedKeyboardLayout(const QWidget* field);

} // namespace medorin::ui
