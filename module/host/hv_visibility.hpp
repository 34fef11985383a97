// Symbol visibility of the host libraries, so a plug-in built with hidden visibility still links them.
#pragma once

#define HV_API __attribute__((visibility("default")))
#define QZFL_API __attribute__((visibility("default")))
