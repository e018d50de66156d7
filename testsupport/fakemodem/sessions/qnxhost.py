"""The provider's QNX bulletin-board host: what a session of the library talks
to once the fake modem is on line.

After CONNECT it sends its banner, asks for the system login name "corvix",
then for the account's id and password, and shows its main menu; "q" at the
menu gets "Goodbye". At the menu it also offers:
    "1", "8", "6"   upload: "**", then rz (lrzsz) receives into
                    "receive_dir", then "Select action:"
    "4"             eligibility: "**", rz of the request, "Waiting for
                    answer...", then "**" and sz of "eligibility_answer" (a
                    path) once the receiver speaks, or "No answer from payer"
                    without one
    "V"             "CONFIGURATION:" and the "configuration" text as it stands
                    (e.g. "Zav 1700000000", "Hux", "BOTH Zav Hux")
    "S"             "Filename:"; for "printImageMapping.settings" then "*" and
                    sz of "settings_file" (a path) once the receiver speaks,
                    followed by "download_outcome" (default "Download
                    successful"), or without a settings file "File
                    printImageMapping.settings Does Not Exist..."
    "2", "7"        reports: "No Reports To Download..." without "reports"
                    (or "reports837" for "7"), else "*" and sz of those
                    paths once the receiver speaks, then "report_outcome"
                    (default "Report Download Successful"; "" falls silent)
                    and the menu
    "3", "F", "9"   upgrades: "Upgrade Not Present!!!" without
                    "upgrade_files" (or "ub_upgrade_files" for "9"), else
                    "*" and sz of those paths, then "upgrade_outcome"
                    (default "Download successful", for "9" "UB download
                    successful"; "" falls silent) and the menu
    "R", "C"        validation: "Refreshing user. Enter password:" or
                    "Changing user. Enter id/password:"; the answer is
                    reported as a line, then with "validation" "active"
                    (the default): "User is active", "**" and sz of
                    "user_list" ("list_fails": every attempt is cancelled
                    instead), "List Download Successful" and "Finish";
                    with "invalid": "User is invalid" and the menu
The programs run on a pseudo-terminal of their own, joined to the line. A
line the library reads in one pass with what came before it is lost to a
wait that starts after that pass, so the line that follows such a pass (the
menu after a configuration answer or a download outcome, the "**" after
"Waiting for answer...") comes "pace_ms" (300) later, and a prompt the
library may still have missed is said again every two seconds until it
answers. Text the library's Zmodem layer leaves on the line around a
transfer is not taken for a menu choice. Every line is sent whole with CR LF, one line per write,
so the library reads one line per pass. Every line it receives is reported as
an event "LINE <text>" (the transcript); "SILENT" says it stopped sending.

Script keys (beside the fake modem's own):
    "user", "password"    the account (defaults "user1", "secret1")
    "silent_after"        number of lines sent before it falls silent for good
                          (0: silent from the start); it also falls
                          silent after the two switches below
    "echo"                repeats each non-empty answer to a prompt on a line
                          of its own, after the prompt ("login: user1")
    "menu_on_last_login"  the menu prompt comes on the last-login line, and
                          nothing after it
    "zmodem_header"       after a good password it starts a Zmodem transfer
                          ("**" CAN "B00000...") instead of showing its menu
    "silent_on"           menu choices that make it fall silent at once (no
                          "**", no configuration answer)
    "cancel_uploads"      uploads (counted from 1 over the call) that it
                          cancels instead of receiving
    "protect"             its rz keeps the files it already holds (rz -p):
                          an offered file of a name in "receive_dir" is
                          skipped; without it a new file of that name is
                          renamed (rz -E)
    "silent_at"           points where it falls silent: "upload" (an upload
                          has arrived; no return to the menu), "request" (the
                          eligibility request has arrived), "waiting" (after
                          "Waiting for answer..."), "answer" (the answer was
                          sent; no return to the menu)
    "cancel_answer"       it cancels the eligibility answer's transfer
    "silent_at" also takes "after_download" (no menu after a report or
    upgrade outcome)
Events beside the transcript: "RECEIVED <n>" when the n-th upload's rz ended
(its exit status follows), "SENT <status>" when an sz ended.
"""

import os
import subprocess
import sys
import time
import tty

UPLOAD_CHOICES = ("1", "8", "6")
REPEAT_S = 2.0


def emit(event):
    sys.stdout.write(event + "\n")
    sys.stdout.flush()


class Session:
    def __init__(self, modem, script):
        self.modem = modem
        self.script = script
        self.user = script.get("user", "user1")
        self.password = script.get("password", "secret1")
        self.silent_after = script.get("silent_after")
        self.sent = 0
        self.silent = False
        self.pending = b""
        self.state = "system"
        self.reprompted = False
        self.login_id = ""
        self.pace = script.get("pace_ms", 300) / 1000.0
        self.uploads = 0
        self.timers = []
        self.child = None
        self.master = None
        self.on_child_end = None
        self.repeat = None  # (text, next time) of a prompt said until answered
        self.awaiting_receiver = None  # the sz command to start once the receiver speaks

    def send(self, line):
        if self.silent:
            return
        self.sent += 1
        self.modem.write(line.encode("latin-1") + b"\r\n")
        if self.silent_after is not None and self.sent >= self.silent_after:
            self.fall_silent()

    def fall_silent(self):
        if not self.silent:
            self.silent = True
            emit("SILENT")

    def start(self):
        if self.silent_after == 0:
            self.fall_silent()
            return
        self.send("Welcome to QNX 4.25")
        self.send("The Marrowby ROS system, node 1")

    def data(self, chunk):
        self.repeat = None
        if self.state == "transfer":
            if self.master is not None:
                os.write(self.master, chunk)
            return
        if self.awaiting_receiver is not None:
            # The library's receiver spoke: the sender starts and gets it.
            command, self.awaiting_receiver = self.awaiting_receiver, None
            self.run(command, self.sent_file)
            os.write(self.master, chunk)
            return
        if self.state == "list_cancel":
            # Whatever the library's receiver says is cancelled, as a host's
            # sz that gave up does: every attempt at the list fails.
            self.modem.write(b"\x18" * 10 + b"\x08" * 10)
            return
        if self.state == "listing":
            return
        if self.state == "cancel":
            # The library's sender opened: cancelled as a host's rz does.
            self.modem.write(b"\x18" * 10 + b"\x08" * 10)
            self.state = "menu"
            self.later(self.pace, self.menu_prompt)
            return
        self.pending += chunk
        while b"\r" in self.pending:
            raw, self.pending = self.pending.split(b"\r", 1)
            line = raw.strip(b"\n").decode("latin-1")
            if self.state in ("menu", "settings_name", "validation_answer"):
                line = self.menu_text(line)
                if line is None:
                    continue
            emit("LINE " + line)
            self.line(line)

    def echo(self, prompt, line):
        if self.script.get("echo") and line:
            self.send(prompt + " " + line)

    def line(self, line):
        if self.state == "system":
            if line == "corvix":
                self.send("Copyright (c) QNX Software Systems Ltd.")
                self.prompt_login()
        elif self.state == "login":
            if not line:
                # A run of empty lines gets one new prompt.
                if not self.reprompted:
                    self.reprompted = True
                    self.send("login:")
                return
            self.echo("login:", line)
            self.login_id = line
            self.state = "password"
            self.send("password:")
        elif self.state == "password":
            self.echo("password:", line)
            if self.login_id == self.user and line == self.password:
                self.logged_in()
            else:
                self.send("Login incorrect")
                self.prompt_login()
        elif self.state == "menu":
            self.menu(line)
        elif self.state == "settings_name":
            self.settings_name(line)
        elif self.state == "validation_answer":
            self.validation_answer(line)

    def prompt_login(self):
        self.state = "login"
        self.reprompted = False
        self.send("login:")

    def logged_in(self):
        if self.script.get("zmodem_header"):
            self.state = "zmodem"
            self.send("**\x18B00000000000000")
            self.fall_silent()
            return
        self.state = "menu"
        if self.script.get("menu_on_last_login"):
            self.send("Last login: Mon Dec 14 09:12:01 on ttyp1   Select action:")
            self.fall_silent()
            return
        self.send("Last login: Mon Dec 14 09:12:01 on ttyp1")
        self.send("Welcome to the Corvix Bulletin Board")
        self.send("Connected at 28800 bps")
        self.send("Type ? for help")
        self.send("Select action:")

    # ---- the menu --------------------------------------------------------------

    @staticmethod
    def menu_text(line):
        """The choice in a line at the menu, or None for what a Zmodem transfer
        left on the line: control bytes, the sender's "rz" and "OO", headers."""
        text = "".join(c for c in line if " " <= c < "\x7f")
        if text.startswith("OO"):
            text = text[2:]
        if text == "rz" or text.startswith("**") or text.startswith("rz**"):
            return None
        if not text and line:
            return None
        return text

    def menu(self, line):
        if line in self.script.get("silent_on", []):
            self.fall_silent()
            return
        if line == "q":
            self.send("Goodbye")
            self.state = "gone"
        elif line in UPLOAD_CHOICES:
            self.uploads += 1
            self.send("**")
            if self.uploads in self.script.get("cancel_uploads", []):
                self.state = "cancel"
                return
            number = self.uploads
            self.receive(lambda status: self.upload_ended(number, status))
        elif line == "4":
            self.send("**")
            self.receive(self.request_arrived)
        elif line == "V":
            self.send("CONFIGURATION:" + self.script.get("configuration", ""))
            self.later(self.pace, self.menu_prompt)
        elif line == "S":
            self.state = "settings_name"
            self.send("Filename:")
        elif line in ("2", "7"):
            files = self.script.get("reports" if line == "2" else "reports837", [])
            self.download(files, "No Reports To Download...", "report_outcome",
                          "Report Download Successful")
        elif line in ("3", "F", "9"):
            ub = line == "9"
            files = self.script.get("ub_upgrade_files" if ub else "upgrade_files", [])
            self.download(files, "Upgrade Not Present!!!", "upgrade_outcome",
                          "UB download successful" if ub else "Download successful")
        elif line in ("R", "C"):
            self.state = "validation_answer"
            if line == "R":
                self.send("Refreshing user. Enter password:")
            else:
                self.send("Changing user. Enter id/password:")

    def download(self, files, none_text, outcome_key, outcome_default):
        if not files:
            self.send(none_text)
            self.later(self.pace, self.menu_prompt)
            return
        outcome = self.script.get(outcome_key, outcome_default)
        self.send("*")
        self.repeat = ("*", time.monotonic() + REPEAT_S)
        self.awaiting_receiver = ["sz", "-b"] + list(files)
        self.sent_file = lambda status: self.download_sent(status, outcome)

    def download_sent(self, status, outcome):
        emit("SENT %d" % status)
        if not outcome:
            self.fall_silent()
            return
        if "after_download" in self.script.get("silent_at", []):
            self.after_transfer(outcome, self.fall_silent)
        else:
            self.after_transfer(outcome, self.menu_prompt)

    def after_transfer(self, outcome, then):
        """The outcome of a transfer, said twice: the library's receiver may
        still be reading the line when the first one comes, and takes it
        for the end of the transfer. Then `then`."""
        self.later(self.pace, lambda: self.send(outcome))
        self.later(self.pace + REPEAT_S, lambda: self.send(outcome))
        self.later(2 * self.pace + REPEAT_S, then)

    def validation_answer(self, line):
        if self.script.get("validation", "active") == "invalid":
            self.send("User is invalid")
            self.later(self.pace, self.menu_prompt)
            return
        self.send("User is active")
        # The library's receiver starts on this line: the list is offered at
        # once, so its first word starts the sender.
        self.send("**")
        if self.script.get("list_fails"):
            self.state = "list_cancel"
            return
        self.state = "listing"
        self.awaiting_receiver = ["sz", "-b", self.script.get("user_list", "")]
        self.sent_file = self.list_sent

    def list_sent(self, status):
        emit("SENT %d" % status)
        self.after_transfer("List Download Successful", self.finish)

    def finish(self):
        self.send("Finish")
        self.later(self.pace, self.menu_prompt)

    def menu_prompt(self):
        self.state = "menu"
        self.send("Select action:")
        self.repeat = ("Select action:", time.monotonic() + REPEAT_S)

    def upload_ended(self, number, status):
        emit("RECEIVED %d %d" % (number, status))
        if "upload" in self.script.get("silent_at", []):
            self.fall_silent()
            return
        self.menu_prompt()

    def request_arrived(self, status):
        emit("RECEIVED request %d" % status)
        if "request" in self.script.get("silent_at", []):
            self.fall_silent()
            return
        self.state = "answering"
        self.send("Waiting for answer...")
        answer = self.script.get("eligibility_answer")
        if "waiting" in self.script.get("silent_at", []):
            self.fall_silent()
        elif self.script.get("cancel_answer"):
            self.later(self.pace, self.offer_cancel)
        elif answer:
            self.later(self.pace, lambda: self.offer(answer, self.answer_sent))
        else:
            self.later(self.pace, self.no_answer)

    def no_answer(self):
        self.send("No answer from payer")
        self.later(self.pace, self.menu_prompt)

    def answer_sent(self, status):
        emit("SENT %d" % status)
        if "answer" in self.script.get("silent_at", []):
            self.fall_silent()
            return
        self.menu_prompt()

    def offer_cancel(self):
        self.send("**")
        self.repeat = ("**", time.monotonic() + REPEAT_S)
        self.state = "cancel"

    def settings_name(self, line):
        settings = self.script.get("settings_file")
        if line == "printImageMapping.settings" and settings:
            self.state = "answering"
            self.send("*")
            self.awaiting_receiver = ["sz", "-f", "-b", settings]
            self.sent_file = self.settings_sent
        else:
            self.send("File printImageMapping.settings Does Not Exist...")
            self.later(self.pace, self.menu_prompt)

    def settings_sent(self, status):
        emit("SENT %d" % status)
        self.send(self.script.get("download_outcome", "Download successful"))
        self.later(self.pace, self.menu_prompt)

    # ---- transfers -------------------------------------------------------------

    def receive(self, ended):
        folder = self.script.get("receive_dir", ".")
        keep = "-p" if self.script.get("protect") else "-E"
        self.run(["rz", "-b", keep], ended, folder)

    def offer(self, path, ended):
        """ "**" until the library's receiver speaks, then sz of `path`."""
        self.send("**")
        self.repeat = ("**", time.monotonic() + REPEAT_S)
        self.awaiting_receiver = ["sz", "-f", "-b", path]
        self.sent_file = ended

    def run(self, command, ended, folder=None):
        master, slave = os.openpty()
        tty.setraw(slave)
        self.child = subprocess.Popen(command, cwd=folder, stdin=slave, stdout=slave,
                                      stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(slave)
        self.master = master
        self.on_child_end = ended
        self.state = "transfer"
        self.pending = b""

    def fds(self):
        return [self.master] if self.master is not None else []

    def readable(self, fd):
        try:
            data = os.read(fd, 65536)
        except OSError:
            data = b""
        if data:
            self.modem.write(data)
            return
        status = self.child.wait()
        os.close(self.master)
        self.child = None
        self.master = None
        self.state = "menu"
        self.pending = b""
        ended, self.on_child_end = self.on_child_end, None
        ended(status)

    def stop(self):
        if self.child is not None:
            self.child.kill()
            self.child.wait()
            self.child = None
        if self.master is not None:
            os.close(self.master)
            self.master = None

    # ---- time ------------------------------------------------------------------

    def later(self, delay, action):
        self.timers.append((time.monotonic() + delay, action))

    def tick(self):
        now = time.monotonic()
        due = [t for t in self.timers if t[0] <= now]
        self.timers = [t for t in self.timers if t[0] > now]
        for _, action in due:
            if not self.silent:
                action()
        if self.repeat is not None and not self.silent and now >= self.repeat[1]:
            self.send(self.repeat[0])
            self.repeat = (self.repeat[0], now + REPEAT_S)
