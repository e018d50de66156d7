"""The provider's QNX bulletin-board host as far as the login and the quit:
what a session of the library talks to once the fake modem is on line.

After CONNECT it sends its banner, asks for the system login name "corvix",
then for the account's id and password, and shows its main menu; "q" at the
menu gets "Goodbye". Every line is sent whole with CR LF, one line per write,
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
"""

import sys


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
        self.pending += chunk
        while b"\r" in self.pending:
            raw, self.pending = self.pending.split(b"\r", 1)
            line = raw.strip(b"\n").decode("latin-1")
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
            if line == "q":
                self.send("Goodbye")
                self.state = "gone"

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
