// Each service's target from the settings.
#include "app/targets.h"

namespace seatrelay::app {

Targets targetsFrom(const config::Settings& s) {
  return Targets{.techdata = techdata::techdataTargetFrom(s),
                 .salesforce = salesforce::salesforceTargetFrom(s),
                 .index = searchindex::indexTargetFrom(s),
                 .teams = notifs::teamsTargetFrom(s)};
}

}  // namespace seatrelay::app
