// The outcome lines of licence writes.
#include "app/write_lines.h"

#include <string>

#include "platform/log.h"

namespace seatrelay::app {

using platform::console;

void logCreated(std::string_view sfName) {
  console().debug(std::string(sfName) + "Subscription Techdata ajoutée dans Salesforce ! 👊");
}

void logRefusedUpdate(std::string_view sfID) {
  console().error("Pendant dans la mise à jour de la Techdata Subscription avec l'ID :" +
                  std::string(sfID));
}

void stopOnRefusedCreate() {
  console().fatal(
      "Salesforce ne veut pas créer ma Techdata Subscription 🙄. Ok je sors... 🚪 🚶");
}

}  // namespace seatrelay::app
