"""A far end that sends back, upper-cased, each line it receives on line."""


class Session:
    def __init__(self, modem, script):
        self.modem = modem
        self.pending = b""

    def start(self):
        self.modem.write(b"WELCOME\r\n")

    def data(self, chunk):
        self.pending += chunk
        while b"\r" in self.pending:
            line, self.pending = self.pending.split(b"\r", 1)
            self.modem.write(line.strip(b"\n").upper() + b"\r\n")
