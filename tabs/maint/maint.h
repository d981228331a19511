// The MAINT tab: index integrity check, rebuild and text reports.
#pragma once
