// The template's installation as an operator runs it once, before the first run (or after
// deleting an index whose first documents gave it the wrong types).
#include "app/setup_index.h"

#include "app/http_stack.h"
#include "app/startup.h"
#include "app/targets.h"
#include "config/settings.h"
#include "platform/log.h"
#include "searchindex/index_template.h"

namespace seatrelay::app {

int runSetupIndex(const CommandLine& line) {
  try {
    init(line.envFile);
  } catch (const platform::FatalStop& stop) {
    return stop.exitStatus;
  }
  const config::Settings& s = config::settings();
  const searchindex::IndexTarget target = targetsFrom(s).index;
  HttpStack stack(s);
  const auto installed = searchindex::installIndexTemplate(stack.client(), target);
  if (!installed) {
    platform::console().print("search index: " + installed.error());
    return 1;
  }
  platform::console().print("search index: template " + installed->name + " installed at " +
                            platform::addressForMessage(target.url));
  if (installed->indexExists) {
    platform::console().print(
        "search index: the index " + installed->name +
        " exists already and keeps the field types it was created with; the template applies "
        "when it is created again (reindex, or delete it and run again)");
  }
  return 0;
}

}  // namespace seatrelay::app
