// The LETTERS tab: letter text, lists, merge and medium, and the output files.
#pragma once
