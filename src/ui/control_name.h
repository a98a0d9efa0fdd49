#pragma once

#include <QString>

namespace tl {

// The objectName of control `index` of a control array, as the forms and their tests know it:
// Control_Name("Txt_Key1", 5) is "Txt_Key1(5)".
inline QString Control_Name(const char* array, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(index);
}

}  // namespace tl
