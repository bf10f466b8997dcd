// StoredSettings.h - a settings store that lives somewhere durable and
// reports its own problems to a log.
#pragma once

#include "platform/Log.h"
#include "platform/Settings.h"

namespace zo::engine {

class StoredSettings : public SettingsStore {
public:
    // Where later problems are reported; the log must outlive the store.
    virtual void setLog(Log* log) = 0;
    // Why the values are not all stored, one line ("" when they are): the
    // medium could not be opened for writing, or the last save failed.
    virtual const std::string& saveProblem() const = 0;
};

}  // namespace zo::engine
