// The one interface through which a backend brings its settings into the hardware chooser, and the registry the program fills.
#pragma once

#include "core/ports/port_backend_factory.h"

#include <QWidget>

#include <functional>
#include <map>
#include <string>

class PortChooser;

// What the chooser tells an editor it builds: whose device, for which address, starting from
// which settings.
struct EditorContext {
    PortBackendFactory &factory; // the backend the device belongs to
    PortChooser &chooser; // for the one rule on what the other address holds (PortChooser::refusal)
    int32_t base; // the address being chosen for
    std::string device; // the device as its factory names it
    // The settings of the current choice when it is on this device; empty: the editor's own start.
    std::string settings;
};

// A backend's part of the chooser: a widget below the list for the selected device, showing what
// the user needs to see (a pin table) or edits (lines, a clock). The chooser saves settings() with
// the choice and offers OK only while problem() is empty.
class BackendEditor : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The settings the editor shows, as the backend's factory reads them (PortSelection::settings).
    virtual std::string settings() const = 0;
    // Why they cannot be chosen, in the user's words (the backend's own check, through words/);
    // empty when they can.
    virtual QString problem() const = 0;

signals:
    // The settings or the problem changed.
    void changed();
};

// The editors of the backends that have one, by factory id. Filled once by the program
// (standardBackendEditors in app/); the chooser asks it for the selected device's editor and names
// no backend itself.
class BackendEditors
{
public:
    using Make = std::function<BackendEditor *(const EditorContext &context, QWidget *parent)>;

    // The editor for the devices of the factories of type `Factory` (its Id). `make` gets the
    // factory as that type.
    template <class Factory, class Make> void add(Make make)
    {
        m_makers[Factory::Id] = [make](const EditorContext &context, QWidget *parent) -> BackendEditor * {
            auto *factory = dynamic_cast<Factory *>(&context.factory);
            return factory ? make(*factory, context, parent) : nullptr;
        };
    }
    // The editor for `context.factory`'s device; null when that backend has none.
    BackendEditor *create(const EditorContext &context, QWidget *parent) const
    {
        const auto it = m_makers.find(context.factory.id());
        return it == m_makers.end() ? nullptr : it->second(context, parent);
    }

private:
    std::map<std::string, Make> m_makers;
};
