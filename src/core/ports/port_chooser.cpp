// Backend choice per base address: the selected factory, or the factories in list order, else the simulated port; refusals, claims and trying again.
#include "core/ports/port_chooser.h"

#include <algorithm>

PortChooser::PortChooser(PortBackendFactories factories) : m_factories(std::move(factories)) {}

PortChooser::~PortChooser() = default;

const PortChoice *PortChooser::choice(int32_t base) const
{
    for (const Entry &e : m_entries)
        if (e.backend && e.choice.base == base)
            return &e.choice;
    return nullptr;
}

// The entry for `base` (or a free one, or the last when all are taken), emptied. What it held for
// `base` is carried over where it outlives one choice: the attempts.
PortChooser::Entry &PortChooser::freshSlot(int32_t base)
{
    Entry *slot = nullptr;
    for (Entry &e : m_entries)
        if (e.backend && e.choice.base == base) {
            slot = &e;
            break;
        }
    const bool same = slot != nullptr;
    for (Entry &e : m_entries)
        if (!slot && !e.backend)
            slot = &e;
    if (!slot)
        slot = &m_entries.back();
    // An address whose entry is taken over loses its backend: the write path lets go of it first.
    if (!same && slot->backend && m_switch)
        m_switch->leaving(slot->choice.base);
    const int attempts = same ? slot->choice.attempts : 0;
    *slot = Entry{};
    slot->choice.base = base;
    slot->choice.attempts = attempts;
    return *slot;
}

std::unique_ptr<PortBackend> PortChooser::simulated(int32_t base)
{
    return std::make_unique<SimulatedPort>(base, &m_blinkSource, &m_pacer);
}

void PortChooser::serve(Entry &entry, std::unique_ptr<PortBackend> backend, bool newChoice)
{
    entry.backend = std::move(backend);
    entry.choice.backendName = entry.backend->describe();
    if (m_switch)
        m_switch->arrived(entry.choice.base, *entry.backend, newChoice);
}

void PortChooser::installBackend(int32_t base, std::unique_ptr<PortBackend> backend)
{
    if (m_switch)
        m_switch->leaving(base);
    Entry &slot = freshSlot(base);
    slot.choice.factoryId = "installed";
    serve(slot, std::move(backend), true);
}

PortProbe PortChooser::probeAutomatically(int32_t base, std::string &factoryId)
{
    // The first failure is the one to tell (the most specific backend's), unless a later backend
    // found the port and could not use it.
    PortProbe first;
    bool anyFailure = false;
    for (const std::unique_ptr<PortBackendFactory> &factory : m_factories) {
        if (!factory->servesAutomatically())
            continue;
        PortProbe probe = factory->probe(base);
        if (probe.backend) {
            factoryId = factory->id();
            return probe;
        }
        if (!lettingOthersTry(probe.fault.kind))
            return probe;
        if (!anyFailure) {
            first = std::move(probe);
            anyFailure = true;
        }
    }
    if (!anyFailure)
        return PortProbe::failed(
            portFault(PortFailure::NoPort, PortProblem::NothingServes, PortRemedy::ChooseOther, base));
    return first;
}

PortChooser::Entry &PortChooser::choose(int32_t base)
{
    Entry &slot = freshSlot(base);
    PortChoice &choice = slot.choice;
    ++choice.attempts;

    Selected *chosen = selected(base);
    PortSelection selection = chosen ? chosen->selection : PortSelection{};
    if (chosen)
        choice.notice = chosen->notice;
    PortProbe outcome;
    if (!selection.automatic() && selection.factoryId != SimulatedPort::Id) {
        PortFault refused = refusal(base, selection);
        if (refused.problem == PortProblem::ChoiceOutOfShape) {
            // Never opened: the automatic choice serves instead, and the user is told why.
            chosen->selection = {};
            chosen->notice = refused;
            choice.notice = refused;
            selection = {};
        } else if (refused.failed()) {
            outcome = PortProbe::failed(refused);
        } else {
            PortBackendFactory &f = *factory(selection.factoryId);
            outcome = selection.device.empty() && selection.settings.empty()
                          ? f.probe(base)
                          : f.open(selection.device, selection.settings, base);
            if (outcome.backend)
                choice.factoryId = selection.factoryId;
        }
    }
    if (selection.automatic())
        outcome = probeAutomatically(base, choice.factoryId);
    choice.fault = std::move(outcome.fault);
    if (choice.fault.base == 0)
        choice.fault.base = base;
    if (!outcome.backend) {
        choice.factoryId = SimulatedPort::Id;
        outcome.backend = simulated(base);
    }
    serve(slot, std::move(outcome.backend), true);
    if (choice.fault.failed() || choice.notice.failed())
        tell(slot);
    return slot;
}

PortChooser::Selected *PortChooser::selected(int32_t base)
{
    for (Selected &s : m_selections)
        if (s.base == base)
            return &s;
    return nullptr;
}

void PortChooser::select(int32_t base, PortSelection selection, PortFault notice)
{
    if (notice.failed() && notice.base == 0)
        notice.base = base;
    if (Selected *s = selected(base))
        *s = {base, std::move(selection), std::move(notice)};
    else
        m_selections.push_back({base, std::move(selection), std::move(notice)});
    // A new selection is a first try, not a try again.
    for (Entry &e : m_entries)
        if (e.backend && e.choice.base == base)
            e.choice.attempts = 0;
    retry(base);
}

PortSelection PortChooser::selection(int32_t base) const
{
    for (const Selected &s : m_selections)
        if (s.base == base)
            return s.selection;
    return {};
}

PortBackendFactory *PortChooser::factory(const std::string &id) const
{
    for (const std::unique_ptr<PortBackendFactory> &f : m_factories)
        if (f->id() == id)
            return f.get();
    return nullptr;
}

std::vector<std::pair<int32_t, PortClaim>> PortChooser::claimsElsewhere(int32_t base) const
{
    // What an address holds is what its selection takes while that selection serves it.
    std::vector<std::pair<int32_t, PortClaim>> held;
    for (const Entry &e : m_entries) {
        if (!e.backend || e.choice.base == base || e.choice.fault.failed())
            continue;
        const PortSelection serving = selection(e.choice.base);
        const PortBackendFactory *f = factory(serving.factoryId);
        if (!f || e.choice.factoryId != serving.factoryId || serving.device.empty())
            continue;
        for (const PortClaim &claim : f->claims(serving.device, serving.settings))
            held.emplace_back(e.choice.base, claim);
    }
    return held;
}

PortFault PortChooser::refusal(int32_t base, const PortSelection &s) const
{
    if (s.automatic() || s.factoryId == SimulatedPort::Id)
        return {};
    const PortBackendFactory *f = factory(s.factoryId);
    if (!f) {
        PortFault fault = portFault(PortFailure::Other, PortProblem::UnknownBackend, PortRemedy::ChooseOther, base);
        fault.detail = s.factoryId;
        return fault;
    }
    if (s.device.empty() && s.settings.empty())
        return {}; // the factory's own choice for the address
    PortFault shape = f->checkChoice(s.device, s.settings, base);
    if (shape.failed()) {
        shape.base = base;
        return shape;
    }
    // Another address holding any of it: named, with every line the two share.
    const auto elsewhere = claimsElsewhere(base);
    PortFault held;
    for (const PortClaim &wanted : f->claims(s.device, s.settings))
        for (const auto &[other, claim] : elsewhere) {
            if (!wanted.overlaps(claim) || (held.failed() && held.heldBy != other))
                continue;
            if (!held.failed()) {
                // A claim on a device of its own (the Linux buses' SPI device, I²C bus or BLINK
                // chip) is named by that device's path.
                held = portFault(PortFailure::Busy, PortProblem::HeldByOtherAddress, PortRemedy::ChooseOther, base,
                                 wanted.device == s.device ? f->deviceLabel(s.device, s.settings) : wanted.device);
                held.heldBy = other;
            }
            if (!wanted.line.empty()) {
                held.line += (held.line.empty() ? "" : ", ") + wanted.line;
                ++held.count;
            }
            break;
        }
    return held;
}

const PortChoice &PortChooser::retry(int32_t base)
{
    if (m_switch)
        m_switch->leaving(base);
    // The old backend goes first: a device can be open only once.
    for (Entry &e : m_entries)
        if (e.backend && e.choice.base == base)
            e.backend = simulated(base);
    return choose(base).choice;
}

bool PortChooser::canTryAgain(int32_t base) const
{
    for (const Entry &e : m_entries)
        if (e.backend && e.choice.base == base)
            return e.choice.fault.failed() || e.backend->partlyFailed();
    return false;
}

bool PortChooser::retryIfFailed(int32_t base)
{
    if (!canTryAgain(base))
        return false;
    retry(base);
    return true;
}

void PortChooser::replaceLost(int32_t base)
{
    Entry &entry = entryFor(base);
    entry.choice.fault = entry.backend->failure();
    entry.choice.fault.kind = PortFailure::Lost;
    if (entry.choice.fault.base == 0)
        entry.choice.fault.base = base;
    entry.choice.factoryId = SimulatedPort::Id;
    serve(entry, simulated(base), false);
    tell(entry);
}

int PortChooser::addFailureListener(std::function<void(const PortChoice &)> listener)
{
    m_failureListeners.emplace_back(m_nextListenerId, std::move(listener));
    return m_nextListenerId++;
}

void PortChooser::removeFailureListener(int id)
{
    std::erase_if(m_failureListeners, [id](const auto &l) { return l.first == id; });
}

std::vector<PortFault> PortChooser::notices(int32_t base) const
{
    for (const Entry &e : m_entries)
        if (e.backend && e.choice.base == base)
            return e.backend->notices();
    return {};
}

void PortChooser::tell(Entry &entry)
{
    if (entry.told)
        return;
    entry.told = true;
    // A copy: a listener may add or remove listeners.
    const auto listeners = m_failureListeners;
    for (const auto &[id, listener] : listeners)
        listener(entry.choice);
}
