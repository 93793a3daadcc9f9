// The panel's suites' base: a bus of the test's own and the panel opened on it as the user finds it.
#pragma once

#include "core/bus/bus.h"
#include "ui/panel/form_main.h"

#include <QObject>

#include <memory>

// Each suite makes m_bus afresh in its init() (empty settings until the panel's load) and lets the
// panel go before the bus in its cleanup().
class PanelSuite : public QObject
{
    Q_OBJECT

protected:
    // The panel on m_bus, shown and active with the focus on Exit, as the program opens it.
    FormMain &openPanel();

    std::unique_ptr<Bus> m_bus;
    std::unique_ptr<FormMain> m_panel;
};
