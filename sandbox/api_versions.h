// The REST API versions the fake Salesforce serves, as a production org does today: 31.0 to
// 66.0. Versions 20.0 to 30.0 have been retired (Salesforce answers 410 GONE); any other
// version segment, a later version or one written without ".0" included, names no resource.
#pragma once

#include <string_view>

namespace seatrelay::sandbox {

inline constexpr int kOldestServedVersion = 31;
inline constexpr int kNewestServedVersion = 66;
// The oldest REST API version there ever was; from it up to kOldestServedVersion - 1: retired.
inline constexpr int kOldestRetiredVersion = 20;
// The first version with the sObject Collections resources.
inline constexpr int kCollectionsVersion = 42;

enum class ApiVersion {
  Served,   // a version the routes answer
  Retired,  // answered 410 GONE
  Unknown,  // answered 404 NOT_FOUND
};

// What the version segment of a REST path ("v51.0") names.
ApiVersion apiVersionOf(std::string_view segment);

// Whether the version segment names a served version that has the sObject Collections
// resources.
bool hasCollections(std::string_view segment);

}  // namespace seatrelay::sandbox
