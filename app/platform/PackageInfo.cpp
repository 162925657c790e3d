/*
 * Fills the record from build-time constants, cutting the version at its first plus: 1.2.0+7 gives
 * 1.2.0.
 */
#include "PackageInfo.h"

#include "BuildConfig.h"

PackageInfo PackageInfo::ofRunningProgram()
{
    const QString full = QStringLiteral(ORVANE_VERSION_TEXT);
    return {full.section(u'+', 0, 0), QStringLiteral(ORVANE_PRODUCT_NAME),
            QStringLiteral(ORVANE_INTERNAL_NAME)};
}
