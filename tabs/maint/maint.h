// The MAINT tab: a column of ten buttons that check and rebuild the indexes, write the
// text reports and open them in the text editor.
#pragma once
