// The one Settings instance of the process, and the configuration-error stop.
#include "config/settings.h"

#include "platform/log.h"

namespace seatrelay::config {

Settings& mutableSettings() {
  static Settings instance;
  return instance;
}

const Settings& settings() { return mutableSettings(); }

void stopOnConfigurationError(std::string_view appName, std::string_view cause) {
  const std::string line = platform::formatMessage(
      "%v | Les paramètres d'environnements ne sont pas définis. Vérifiez que votre fichier "
      "'.env' soit bien présent et correspond aux valeurs attendu du 'env.example'\n",
      appName);
  if (cause.empty()) platform::console().stop(line);
  platform::console().stopWithCause(cause, line);
}

}  // namespace seatrelay::config
