// The panels of the panel table (tabs/tabs.cpp), in its order: openPanel holds one of
// them (or -1 when no field is open).
#pragma once

enum PanelId {
  kSearchPanel = 0,      // ADDRESS search field
  kNameLinePanel,        // ADDRESS name lines
  kKeyNamePanel,         // PROFILE key names
  kKeyValuePanel,        // PROFILE key values
  kSicPanel,             // PROFILE SIC
  kSelectorPanel,        // PROFILE selector code
  kProfileDatePanel,     // PROFILE dates
  kDiaryDatePanel,       // DIARY dates
  kDiaryTextPanel,       // DIARY texts
  kDataLabelPanel,       // DATA labels
  kDataValuePanel,       // DATA values
  kTargetSicPanel,       // TARGETS SIC
  kTargetSelectorPanel,  // TARGETS selector code
  kTargetStartPanel,     // TARGETS start date
  kTargetEndPanel,       // TARGETS end date
  kPanelCount
};
