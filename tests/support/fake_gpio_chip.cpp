// The fake GPIO chips every suite shares.
#include "support/fake_gpio_chip.h"

#include "core/ports/gpio_lines/backend.h"

#include <cerrno>

namespace
{
// Looks its state up at each call: a test may reset the fakes while a backend still holds a chip.
class FakeChip final : public GpioChip
{
public:
    explicit FakeChip(std::string path) : m_path(std::move(path)) {}
    // Only the chip object that requested the lines gives them back: another one opened to read
    // the chip (a chooser listing it) holds nothing.
    ~FakeChip() override
    {
        // A reset may have removed the entry, hence the null check; a chip that never got its
        // output request through leaves another object's `held` alone.
        if (FakeGpioChip *s = state(); s && m_requested)
            s->held = false;
    }

    std::string name() const override { return state() ? state()->name : ""; }
    std::string label() const override { return state() ? state()->label : ""; }
    unsigned lineCount() const override { return state() ? unsigned(state()->lines.size()) : 0; }
    GpioLineInfo lineInfo(unsigned offset) override
    {
        FakeGpioChip *s = state();
        // An offset past the last line, or a chip removed by a reset, gives a default GpioLineInfo
        // instead of an out-of-range read.
        return s && offset < s->lines.size() ? s->lines[offset] : GpioLineInfo{};
    }
    int requestOutputs(std::span<const unsigned> offsets, uint8_t levels, bool openDrain, const char *) override
    {
        FakeGpioChip *s = state();
        if (!s)
            return ENODEV;
        // Failures return before anything is recorded, so after a refused request `outputs`,
        // `initialLevels` and `held` still show the last one that was accepted.
        if (s->requestErrno)
            return s->requestErrno;
        s->outputs.assign(offsets.begin(), offsets.end());
        s->openDrain = openDrain;
        s->initialLevels = levels;
        s->held = true;
        m_requested = true;
        return 0;
    }
    int requestInput(unsigned offset, const char *) override
    {
        if (!state())
            return ENODEV;
        // Only the offset is kept: `held` and m_requested follow the output request alone.
        state()->input = int(offset);
        return 0;
    }
    int setOutputs(uint8_t levels) override
    {
        FakeGpioChip *s = state();
        if (!s)
            return ENODEV;
        // A failed set is not added to `sets`, which therefore holds only accepted levels.
        if (s->setErrno)
            return s->setErrno;
        s->sets.push_back(levels);
        return 0;
    }
    int readInput() override
    {
        FakeGpioChip *s = state();
        if (!s)
            return -ENODEV;
        // The result carries both level and error, so errors are negative here, unlike the
        // positive errno of the other calls: a `readErrno` of 5 returns -5. `reads` counts
        // successful reads only.
        if (s->readErrno)
            return -s->readErrno;
        ++s->reads;
        return s->blink;
    }

private:
    FakeGpioChip *state() const
    {
        // find() and not operator[], which would bring a removed chip back as an empty one.
        auto it = fakeGpio().chips.find(m_path);
        return it == fakeGpio().chips.end() ? nullptr : &it->second;
    }
    std::string m_path;
    bool m_requested = false;
};

class FakeSystem final : public GpioSystem
{
public:
    std::vector<std::string> chipPaths() const override
    {
        // The map sorts paths as text, so "/dev/gpiochip10" comes before "/dev/gpiochip2".
        std::vector<std::string> paths;
        for (const auto &[path, chip] : fakeGpio().chips)
            paths.push_back(path);
        return paths;
    }
    std::unique_ptr<GpioChip> open(const std::string &path, int &error) const override
    {
        fakeGpio().opened.push_back(path);
        auto it = fakeGpio().chips.find(path);
        // `error` is written on every path: ENOENT for an unknown chip, otherwise its `openErrno`,
        // where 0 means success.
        error = it == fakeGpio().chips.end() ? ENOENT : it->second.openErrno;
        return error ? nullptr : std::make_unique<FakeChip>(path);
    }
};
} // namespace

FakeGpio &fakeGpio()
{
    static FakeGpio fake;
    return fake;
}

const GpioSystem &fakeGpioSystem()
{
    static const FakeSystem system;
    return system;
}

FakeGpioChip &addFakeGpioChip(int number, unsigned lineCount, const std::string &label)
{
    const std::string name = "gpiochip" + std::to_string(number);
    // Adding the same number again reuses the entry: name, label and lines are replaced, while the
    // errno settings and recorded calls stay. The reference holds until the entry is erased, as a
    // reset does.
    FakeGpioChip &chip = fakeGpio().chips["/dev/" + name];
    chip.name = name;
    chip.label = label;
    chip.lines.clear();
    for (unsigned i = 0; i < lineCount; ++i)
        chip.lines.push_back({"GPIO" + std::to_string(i), false, ""});
    return chip;
}

PortBackendFactories fakeGpioBackends()
{
    PortBackendFactories list;
    list.push_back(std::make_unique<GpioLinesFactory>(fakeGpioSystem()));
    return list;
}
