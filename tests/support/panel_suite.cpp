// Opening the panel for a test as the program opens it.
#include "support/panel_suite.h"

#include "support/gui_helpers.h"

FormMain &PanelSuite::openPanel()
{
    m_panel = std::make_unique<FormMain>(*m_bus);
    showActivePanel(m_panel.get());
    return *m_panel;
}
