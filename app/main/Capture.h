#pragma once

// The texts of a frame header taken from the time of day, beside the rules of an acquisition.

#include <QDate>
#include <QString>
#include <QTime>

#include "app/main/AcquisitionRules.h"

namespace celvix::capture {

// The frame header's texts: "2024-03-09", "21:05:07" and the precision time "21-5-7-45".
QString DateText(const QDate& date);
QString TimeText(const QTime& time);
QString PrecisionTimeText(const QTime& time);

}  // namespace celvix::capture
