// The words composed from a failure's facts: every problem has its sentence, the generic ones read right, and the window and the command line differ only in how they name the user's actions.
#include "words/port_words.h"

#include <QtTest>

#include <cerrno>

// Builds PortFault, PortChoice and notice values by hand and compares the text made from them with
// whole expected sentences, so no device is opened. Most tests come in pairs: a _data slot fills a
// table and the slot of the same name runs once per row, fetching the columns by name. Faults
// travel through those tables inside QVariant, which is why PortFault is declared as a metatype
// here. A row copies the fault as it stands when streamed, so one variable can be changed step by
// step between rows, and fields not touched carry over to the next row.
Q_DECLARE_METATYPE(PortFault)

class TestPortWords : public QObject
{
    Q_OBJECT

private slots:
    // Every problem a backend can report has a sentence of its own, and neither front end's words
    // leak into the other's.
    void everyProblemHasItsWords()
    {
        // The range relies on the enumerators running without gaps and on NoBlinkLineChosen being
        // the last. A problem added after it is not covered until the upper bound moves.
        for (int p = int(PortProblem::None) + 1; p <= int(PortProblem::NoBlinkLineChosen); ++p) {
            PortFault fault = portFault(PortFailure::Other, PortProblem(p), PortRemedy::None, 0x378, "DEVICE");
            // A sentence that quotes the system's error needs a real code to quote.
            fault.error = EIO;
            const std::string window = portFaultText(fault, ActionWords::window());
            const std::string cli = portFaultText(fault, ActionWords::commandLine());
            // The enumerator's number goes into the failure message, since the loop has no row
            // name to tell which problem failed.
            const QByteArray which = QByteArray::number(p) + ": " + QByteArray::fromStdString(window);
            // Empty text or this bare sentence counts as having no words of its own. Problems are
            // not compared with each other, so two sharing a sentence would pass. A failure
            // returns from the slot, so window.back() below sees a non-empty string.
            QVERIFY2(!window.empty() && window != "DEVICE: the port stopped working.", which);
            QVERIFY2(window.back() == '.' && cli.back() == '.', which);
            // The message is the command line's text here, because `which` carries only the
            // window's.
            QVERIFY2(cli.find("Hardware…") == std::string::npos && cli.find("Try again") == std::string::npos,
                     qPrintable(QString::fromStdString(cli)));
            QVERIFY2(window.find("--hardware") == std::string::npos, which);
        }
        // A default-constructed fault means nothing went wrong and gives no text at all, not a
        // generic sentence.
        QCOMPARE(portFaultText({}, ActionWords::window()), std::string());
    }

    // The problems any device may have, as a new backend would report them.
    void genericProblems_data()
    {
        // The type and name given here must match what each row streams and what genericProblems()
        // fetches. The string literals are decoded as UTF-8 into the QString columns, which keeps
        // the dashes and the ellipsis intact.
        QTest::addColumn<PortFault>("fault");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("commandLine");
        // The Reconnect remedy supplies the ending, and only that ending differs between the two
        // front ends. The address 0x378 does not show: these sentences name the device, not the
        // port.
        PortFault f =
            portFault(PortFailure::NoPort, PortProblem::DeviceNotFound, PortRemedy::Reconnect, 0x378, "/dev/spidev0.0");
        QTest::newRow("not found") << f << "/dev/spidev0.0: not found — plug it in, then press Try again."
                                   << "/dev/spidev0.0: not found — plug it in, then run the command again.";
        // Only the problem changes. Device and remedy stay, yet the advice becomes "close it", so
        // the problem has a say in the wording of the remedy too.
        f.problem = PortProblem::DeviceBusy;
        QTest::newRow("busy, holder unnamed")
            << f << "/dev/spidev0.0: in use by another program — close it, then press Try again."
            << "/dev/spidev0.0: in use by another program — close it, then run the command again.";
        // A known holder replaces "another program" with its name in quotes; the rest of the
        // sentence stays.
        f.holder = "spi-test";
        QTest::newRow("busy, holder named")
            << f << "/dev/spidev0.0: in use by \"spi-test\" — close it, then press Try again."
            << "/dev/spidev0.0: in use by \"spi-test\" — close it, then run the command again.";
        // Starting from a new fault drops the holder set above. With no remedy, both front ends
        // must give the same text.
        f = portFault(PortFailure::Other, PortProblem::CallFailed, PortRemedy::None, 0x378, "/dev/i2c-1");
        f.error = EREMOTEIO;
        // The step that failed stands between the device and the system's error.
        f.detail = "I2C_RDWR";
        QTest::newRow("a call failed") << f << "/dev/i2c-1: I2C_RDWR: remote I/O error."
                                       << "/dev/i2c-1: I2C_RDWR: remote I/O error.";
        // Without a step its colon must go as well, leaving one separator: "/dev/i2c-1: remote I/O
        // error."
        f.detail.clear();
        QTest::newRow("a call failed, no step named") << f << "/dev/i2c-1: remote I/O error."
                                                      << "/dev/i2c-1: remote I/O error.";
        f = portFault(PortFailure::Lost, PortProblem::DeviceLost, PortRemedy::Reconnect, 0x278, "/dev/i2c-1");
        f.error = ENODEV;
        QTest::newRow("lost, the system's words")
            << f << "/dev/i2c-1: stopped answering (no such device) — was it unplugged? Plug it in and press Try again."
            << "/dev/i2c-1: stopped answering (no such device) — was it unplugged? Plug it in and run the command "
               "again.";
        // The error is still ENODEV from the row above, so this row shows that a detail takes the
        // place of the system's words within the brackets.
        f.detail = "LIBUSB_ERROR_IO";
        QTest::newRow("lost, the library's words")
            << f
            << "/dev/i2c-1: stopped answering (LIBUSB_ERROR_IO) — was it unplugged? Plug it in and press Try again."
            << "/dev/i2c-1: stopped answering (LIBUSB_ERROR_IO) — was it unplugged? Plug it in and run the command "
               "again.";
        f = portFault(PortFailure::Other, PortProblem::OpenFailed, PortRemedy::None, 0x378, "USB adapter X");
        // No error code is set here; the bracketed reason comes from the detail alone.
        f.detail = "libusb said no";
        QTest::newRow("could not be opened") << f << "USB adapter X: could not be opened (libusb said no)."
                                             << "USB adapter X: could not be opened (libusb said no).";
        // Both kinds of action appear in one sentence: trying again and choosing other hardware.
        // Each front end must put in its own words for both.
        f = portFault(PortFailure::NoPort, PortProblem::NoSuchGpioChip, PortRemedy::ChooseOther, 0x378,
                      "/dev/gpiochip9");
        QTest::newRow("choosing other hardware")
            << f
            << "/dev/gpiochip9: no such GPIO chip on this computer now — if it comes and goes (a USB GPIO board, a "
               "HAT's overlay), connect it and press Try again; otherwise choose another chip with the Hardware… "
               "button."
            << "/dev/gpiochip9: no such GPIO chip on this computer now — if it comes and goes (a USB GPIO board, a "
               "HAT's overlay), connect it and run the command again; otherwise choose another chip with the "
               "--hardware option.";
    }
    void genericProblems()
    {
        QFETCH(PortFault, fault);
        QFETCH(QString, window);
        QFETCH(QString, commandLine);
        // The same fault goes through both sets of words, so a difference between the two texts
        // can come only from ActionWords.
        QCOMPARE(QString::fromStdString(portFaultText(fault, ActionWords::window())), window);
        QCOMPARE(QString::fromStdString(portFaultText(fault, ActionWords::commandLine())), commandLine);
    }

    // A saved choice that could not be read, one out of shape, and a device or lines the other
    // address holds: each names the address, says what was found and what to do.
    void choiceProblems_data()
    {
        // There is no command line column: what happens after an unreadable choice differs there,
        // and savedChoiceProblemsOnTheCommandLine() has its own rows.
        QTest::addColumn<PortFault>("fault");
        QTest::addColumn<QString>("window");
        PortFault f = portFault(PortFailure::Other, PortProblem::SavedChoiceUnreadable, PortRemedy::ChooseOther, 0x378);
        // For a saved choice the detail is the name of the value that could not be read, put in as
        // "its device value".
        f.detail = "device";
        // A count above zero is the value's length in characters and selects the "characters long"
        // wording.
        f.count = 52428800;
        QTest::newRow("a value too long")
            << f
            << "the saved choice for LPT1 could not be read (its device value is 52428800 characters long), so "
               "Automatic is used — choose the hardware again with the Hardware… button.";
        // With a count of zero there is no length to report, so the same problem reads "out of
        // shape".
        f.count = 0;
        // The base address picks the port's name: 0x378 reads LPT1 and 0x278 reads LPT2.
        f.base = 0x278;
        QTest::newRow("a value out of shape")
            << f
            << "the saved choice for LPT2 could not be read (its device value is out of shape), so Automatic is used "
               "— choose the hardware again with the Hardware… button.";
        // The device field carries the file's path here, and the detail says what was found there
        // in place of an ordinary file.
        f = portFault(PortFailure::Other, PortProblem::SavedChoicesFileUnusable, PortRemedy::ChooseOther, 0x378,
                      "/home/u/.config/kld-testbench/kld-testbench.conf");
        f.detail = "not a regular file (a named pipe)";
        QTest::newRow("the file a named pipe")
            << f
            << "the saved choice for LPT1 could not be read: /home/u/.config/kld-testbench/kld-testbench.conf is not "
               "a regular file (a named pipe) — it is neither read nor written over, and Automatic is used.";
        // With the detail empty, the count explains the problem instead. The same 52428800 that
        // meant characters for a value now means bytes for a file.
        f.detail.clear();
        f.count = 52428800;
        QTest::newRow("the file too large")
            << f
            << "the saved choice for LPT1 could not be read: /home/u/.config/kld-testbench/kld-testbench.conf is "
               "52428800 bytes, more than saved choices ever take — it is neither read nor written over, and "
               "Automatic is used.";
        // This is hardware chosen, not a saved choice that was read back, so the sentence does not
        // mention falling back to Automatic.
        f = portFault(PortFailure::Other, PortProblem::ChoiceOutOfShape, PortRemedy::ChooseOther, 0x378);
        f.detail = "device";
        QTest::newRow("a choice out of shape")
            << f
            << "the chosen hardware for LPT1 cannot be used: its device value is not one this program writes — choose "
               "again with the Hardware… button.";
        f = portFault(PortFailure::Busy, PortProblem::HeldByOtherAddress, PortRemedy::ChooseOther, 0x278,
                      "USB FT232H FT1ABC");
        // Two addresses are in play: heldBy names the one using the device (0x378, LPT1) and base
        // the one that has to choose again (0x278, LPT2). Swapping them would send the user to the
        // wrong port.
        f.heldBy = 0x378;
        QTest::newRow("a device the other address holds")
            << f << "USB FT232H FT1ABC: LPT1 uses it — choose other hardware for LPT2 with the Hardware… button.";
        // Problem and heldBy carry over. Once a line is given, the device field names the chip the
        // line belongs to and the sentence is about the line, not the whole device.
        f.device = "GPIO gpiochip0";
        f.line = "17";
        f.count = 1;
        QTest::newRow("a line the other address holds")
            << f << "LPT1 uses line 17 of GPIO gpiochip0 — choose another with the Hardware… button.";
        // The numbers arrive as one ready-made list. Keep count in step with it: three lines and a
        // count of 3 go with "these lines" and "choose others".
        f.line = "17, 27, 22";
        f.count = 3;
        QTest::newRow("lines the other address holds")
            << f << "LPT1 uses these lines of GPIO gpiochip0: 17, 27, 22 — choose others with the Hardware… button.";
    }
    void choiceProblems()
    {
        QFETCH(PortFault, fault);
        QFETCH(QString, window);
        QCOMPARE(QString::fromStdString(portFaultText(fault, ActionWords::window())), window);
    }

    // A command line never falls back: it says nothing is written instead of Automatic being used.
    void savedChoiceProblemsOnTheCommandLine_data()
    {
        QTest::addColumn<PortFault>("fault");
        QTest::addColumn<QString>("commandLine");
        PortFault f = portFault(PortFailure::Other, PortProblem::SavedChoiceUnreadable, PortRemedy::ChooseOther, 0x278);
        // Another value name than in the window's rows shows that the word before "value" is taken
        // from the detail.
        f.detail = "settings";
        QTest::newRow("a value out of shape")
            << f
            << "the saved choice for LPT2 could not be read (its settings value is out of shape), so nothing is "
               "written — choose the hardware again with the --hardware option.";
        // The window's table has the same fault with "Automatic is used" at its end. Here the
        // ending must be "nothing is written", so ActionWords carries the outcome as well as the
        // names of buttons and options.
        f = portFault(PortFailure::Other, PortProblem::SavedChoicesFileUnusable, PortRemedy::ChooseOther, 0x378,
                      "/home/u/.config/kld-testbench/kld-testbench.conf");
        f.detail = "not a regular file (a named pipe)";
        QTest::newRow("the file a named pipe")
            << f
            << "the saved choice for LPT1 could not be read: /home/u/.config/kld-testbench/kld-testbench.conf is not "
               "a regular file (a named pipe) — it is neither read nor written over, and nothing is written.";
    }
    void savedChoiceProblemsOnTheCommandLine()
    {
        QFETCH(PortFault, fault);
        QFETCH(QString, commandLine);
        QCOMPARE(QString::fromStdString(portFaultText(fault, ActionWords::commandLine())), commandLine);
    }

    // The status line: served, failed (the remedy and where the writes go now), and after a try
    // again how it went; a port lost after serving is a new story, not a try again. A choice's
    // notice follows whatever serves.
    void statusLine_data()
    {
        // The failure travels as an int, so PortFailure needs no metatype declaration;
        // statusLine() casts it back.
        QTest::addColumn<int>("failure");
        // 1 is the first try. From 2 on, the line may say that it was tried again.
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<QString>("line");
        QTest::newRow("served") << int(PortFailure::None) << 1 << false << "Port 0x378: ppdev /dev/parport0.";
        // The notice becomes a sentence of its own after the served line, so its first letter
        // turns into a capital: "the saved choice" becomes "The saved choice".
        QTest::newRow("served, the saved choice unreadable")
            << int(PortFailure::None) << 1 << true
            << "Port 0x378: ppdev /dev/parport0. The saved choice for LPT1 could not be read (its device value is out "
               "of shape), so Automatic is used — choose the hardware again with the Hardware… button.";
        QTest::newRow("busy") << int(PortFailure::Busy) << 1 << false
                              << "Port 0x378: simulated — /dev/parport0: busy — another driver or program holds the "
                                 "port (usually the lp printer driver: sudo modprobe -r lp). Writes to 0x378 now go "
                                 "to the simulated port.";
        QTest::newRow("still busy after a try again")
            << int(PortFailure::Busy) << 2 << false
            << "Port 0x378: simulated — tried again, still failing: /dev/parport0: busy — another driver or program "
               "holds the port (usually the lp printer driver: sudo modprobe -r lp). Writes to 0x378 now go to the "
               "simulated port.";
        // Three attempts read the same as two would; the number itself is not shown.
        QTest::newRow("served after a try again")
            << int(PortFailure::None) << 3 << false << "Port 0x378: tried again, now served by ppdev /dev/parport0.";
        // Two attempts, yet no "tried again": the Lost failure outweighs the attempt count.
        QTest::newRow("lost after a try again") << int(PortFailure::Lost) << 2 << false
                                                << "Port 0x378: simulated — /dev/parport0: the port stopped working "
                                                   "(no such device). Writes to 0x378 now go to the simulated port.";
    }
    void statusLine()
    {
        QFETCH(int, failure);
        QFETCH(int, attempts);
        QFETCH(bool, notice);
        QFETCH(QString, line);
        PortChoice choice;
        if (notice) {
            choice.notice =
                portFault(PortFailure::Other, PortProblem::SavedChoiceUnreadable, PortRemedy::ChooseOther, 0x378);
            choice.notice.detail = "device";
        }
        choice.base = 0x378;
        choice.attempts = attempts;
        const bool served = PortFailure(failure) == PortFailure::None;
        // The factory id and the backend name change together: on failure the simulated port is
        // what serves, and the line names it before the reason.
        choice.factoryId = served ? "ppdev" : SimulatedPort::Id;
        choice.backendName = served ? "ppdev /dev/parport0" : "simulated";
        if (!served) {
            const bool lost = PortFailure(failure) == PortFailure::Lost;
            // A served choice skips this and keeps its default fault. The table uses just two
            // failures, Busy and Lost, so everything other than Lost is taken as the held port.
            choice.fault =
                portFault(PortFailure(failure), lost ? PortProblem::ParallelPortLost : PortProblem::ParallelPortHeld,
                          PortRemedy::FreeDevice, 0x378, "/dev/parport0");
            // Set for both failures, but only the lost port's sentence quotes it; the busy rows
            // also prove that the code does not leak into their text.
            choice.fault.error = ENODEV;
        }
        QCOMPARE(QString::fromStdString(portStatusLine(choice, ActionWords::window())), line);
    }

    // Chips that did not answer on one bus: a run of addresses each unanswered as often is one
    // line, the remedy said once for the run ("0x54–0x5F (drivers 5–16)"); a gap, a different
    // count or another bus starts another line; the order first told keeps between buses.
    void unansweredChipsAsRanges_data()
    {
        QTest::addColumn<QString>("chips"); // "bus:address:count …", in the order told
        QTest::addColumn<QString>("words");
        // The driver number counts from 0x50 as driver 1, so 0x51 is driver 2. A single chip takes
        // "its" and a plain count of writes.
        QTest::newRow("one chip") << "1:51:3"
                                  << "/dev/i2c-1: no chip answered at 0x51 (driver 2) — check its address pins, power "
                                     "and wiring (3 writes so far).";
        // 0x5F is told first but must end the run, so addresses are put in order before they are
        // joined: 0x54 is driver 5 and 0x5F driver 16. The count is per chip, 2 writes to each,
        // not the sum over the twelve.
        QTest::newRow("drivers 5 to 16, told out of order")
            << "1:5F:2 1:54:2 1:55:2 1:56:2 1:57:2 1:58:2 1:59:2 1:5A:2 1:5B:2 1:5C:2 1:5D:2 1:5E:2"
            << "/dev/i2c-1: no chip answered at 0x54–0x5F (drivers 5–16) — check their address pins, power and wiring "
               "(2 writes to each so far).";
        // 0x52 is missing, so 0x53 starts a second line and goes back to the singular wording.
        // Lines are separated by a newline, with none after the last.
        QTest::newRow("a gap")
            << "1:50:1 1:51:1 1:53:1"
            << "/dev/i2c-1: no chip answered at 0x50–0x51 (drivers 1–2) — check their address pins, power and wiring "
               "(1 write to each so far).\n"
               "/dev/i2c-1: no chip answered at 0x53 (driver 4) — check its address pins, power and wiring (1 write "
               "so far).";
        // The addresses follow on from each other, but 0x50 has 2 writes and the others 1. One
        // line for all three could not state a true count for each.
        QTest::newRow("a different count")
            << "1:50:2 1:51:1 1:52:1"
            << "/dev/i2c-1: no chip answered at 0x50 (driver 1) — check its address pins, power and wiring (2 writes "
               "so far).\n"
               "/dev/i2c-1: no chip answered at 0x51–0x52 (drivers 2–3) — check their address pins, power and "
               "wiring (1 write to each so far).";
        // Only 0x50 has a driver number. The run still covers 0x4E and 0x4F, while the brackets
        // name driver 1 alone.
        QTest::newRow("below the drivers' addresses")
            << "1:4E:1 1:4F:1 1:50:1"
            << "/dev/i2c-1: no chip answered at 0x4E–0x50 (driver 1) — check their address pins, power and wiring "
               "(1 write to each so far).";
        // Bus 7 comes first because it was told first, not by number. Its 0x51 arrives after bus
        // 1's chip and still joins bus 7's line.
        QTest::newRow("two buses")
            << "7:50:1 1:50:1 7:51:1"
            << "/dev/i2c-7: no chip answered at 0x50–0x51 (drivers 1–2) — check their address pins, power and wiring "
               "(1 write to each so far).\n"
               "/dev/i2c-1: no chip answered at 0x50 (driver 1) — check its address pins, power and wiring (1 write "
               "so far).";
    }
    void unansweredChipsAsRanges()
    {
        QFETCH(QString, chips);
        QFETCH(QString, words);
        std::vector<PortFault> notices;
        for (const QString &chip : chips.split(' ')) {
            const QStringList parts = chip.split(':');
            // The failure is None because a silent chip is a notice while the port goes on
            // serving. The bus is told apart by the device path alone.
            PortFault notice = portFault(PortFailure::None, PortProblem::ChipNoAnswer, PortRemedy::None, 0x378,
                                         "/dev/i2c-" + parts[0].toStdString());
            // Addresses are written in hexadecimal without a prefix, so the base must be given:
            // "5F" is 95. The count after it is decimal.
            notice.chipAddress = parts[1].toInt(nullptr, 16);
            notice.count = parts[2].toInt();
            notice.error = ENXIO;
            notices.push_back(notice);
        }
        QCOMPARE(QString::fromStdString(portNoticesText(notices, ActionWords::window())), words);
    }

    // A bus that does not serve while the other does is told for its own chip type, in the fault's
    // own words; the other notices as they are.
    void aBusNotServingIsToldForItsChipType()
    {
        PortFault spi =
            portFault(PortFailure::NoPort, PortProblem::NoSpiDevice, PortRemedy::SystemSetup, 0x378, "/dev/spidev0.0");
        // The chip type leads to the opening sentence about KLD7140 writes reaching the virtual
        // chips only; the fault's usual text and remedy follow it.
        spi.chipBus = ChipBus::Spi;
        // No chip type and no device are set, so this notice gets neither the opening sentence nor
        // a device name in front.
        PortFault blink = portFault(PortFailure::None, PortProblem::NoBlinkLineChosen, PortRemedy::ChooseOther, 0x378);
        QCOMPARE(QString::fromStdString(portNoticesText({spi, blink}, ActionWords::commandLine())),
                 QString("KLD7140 (SPI) writes reach the virtual chips only. /dev/spidev0.0: no such SPI device — "
                         "enable the SPI interface (on a Raspberry Pi: dtparam=spi=on in config.txt, then restart) "
                         "and run the command again, or choose another device with the --hardware option.\n"
                         "BLINK: no line chosen — the panel shows the virtual chips' BLINK."));
    }

    // The system's words inside ours begin in lower case, as the middle of a sentence does.
    void systemWordsInLowerCase()
    {
        // The detail stays empty on purpose: a library's words there would replace the system's,
        // and the lower-casing would not be exercised.
        PortFault lost =
            portFault(PortFailure::Lost, PortProblem::DeviceLost, PortRemedy::Reconnect, 0x378, "/dev/i2c-7");
        // The C library's messages for these codes usually begin with a capital, as in "No such
        // device", so the first letter has to be changed on the way in.
        for (const int error : {ENODEV, EIO, EACCES, ENOENT, EREMOTEIO}) {
            lost.error = error;
            const std::string text = portFaultText(lost, ActionWords::window());
            const size_t open = text.find('(');
            // The position is tested first, so the index is not used when no bracket was found.
            // The cast matters because islower() is undefined for negative char values, which
            // UTF-8 bytes can be.
            QVERIFY2(open != std::string::npos && std::islower(static_cast<unsigned char>(text[open + 1])),
                     text.c_str());
        }
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include below has to stay, since
// a Q_OBJECT class defined in a .cpp file gets its meta-object code from there.
QTEST_GUILESS_MAIN(TestPortWords)
#include "test_port_words.moc"
