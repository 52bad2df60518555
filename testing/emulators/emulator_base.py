"""Base of the local service emulators used by the tests.

Each emulator is a small threaded HTTP server on 127.0.0.1 that keeps its state in
memory. It binds port 0 unless told otherwise and reports the port it got, as the line
"LISTENING <port>" on standard output and, with --port-file, in that file.

Every emulator also answers a control interface under /__control/, used by tests to
inject faults and to read what the emulator received:

  POST /__control/fault    JSON rule, answers {"id": n}. A rule matches requests by
                           "method", "path" (exact), "path_regex" (re.search) and
                           "headers" ({name: value}, exact); all given criteria must hold.
                           "count" is how many matching requests it applies to (default 1;
                           -1 means every one). Its action: "delay" (seconds, before
                           anything else), then one of "drop" (close the connection with no
                           answer), "raw" (text sent verbatim as the whole answer, e.g. a
                           malformed or truncated response; the connection closes after it)
                           or "status" with optional "body" and "reply_headers"; a rule
                           with only a delay lets the request through afterwards. "reset":
                           true closes the connection with a TCP reset instead of a normal
                           close: before any answer with "drop", after the answer otherwise.
                           "drop_answer": true serves the request as usual and then closes
                           the connection without sending the answer (the request took effect,
                           its answer was lost). "serve_first": true serves the request as
                           usual before the rule's action, which then comes in place of the
                           answer: a delay sends the answer late (a time-out after the request
                           took effect), a status answers a request that took effect.
                           "omit_headers": [names] leaves those fields (any case) out of the
                           answer, the Content-Length the server adds too: a HEAD answered
                           without its length or ETag. "add_headers": [[name, value], ..]
                           sends those fields after the answer's own, a name the answer
                           already has a second time (a CRC-64 given twice). "etag_form":
                           "unquoted" or "upper" sends the answer's ETag without its quotes,
                           or quoted with its digits in capitals. "chunked": true sends the
                           served answer's body in chunks of up to 7 bytes, with no
                           Content-Length (with "serve_first" or alone).
  DELETE /__control/fault  remove every fault rule (journal and state stay): a test reads
                           back what a change left once its faults have done their work
  POST /__control/reset    remove every fault rule, clear the request journal, reset_state()
  GET  /__control/requests the journal of received requests (method, path, headers, body size)
  GET  /__control/state    the emulator's state, as the subclass reports it
  POST /__control/config   JSON object handed to the subclass's configure() (its own switches)

A request that frames its body both ways (Transfer-Encoding and Content-Length) is refused
with 400 before it is read or journaled, as HTTP/1.1 servers refuse it.

Subclasses override handle(request) and, if they have state, snapshot_state().

With --tls-cert and --tls-key the port speaks HTTPS with that certificate. A plain HTTP
connection to the same port still reaches /__control/ (so the test harness needs no TLS),
while the service itself answers it with 400 "TLS required". Request.tls tells which.
"""

import argparse
import email.policy
import http.client
import io
import json
import os
import re
import signal
import socket
import ssl
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CONTROL_PREFIX = "/__control/"
# How many requests the journal keeps (the oldest go first); a benchmark that reads back
# more requests of one run raises it through WIRAX_EMULATOR_JOURNAL_LIMIT.
JOURNAL_LIMIT = int(os.environ.get("WIRAX_EMULATOR_JOURNAL_LIMIT") or 10000)


# An answer body up to this size is joined to its head; a larger one goes out beside it in
# one sendmsg() without being copied.
SMALL_BODY = 64 * 1024


def send_all(sock, head, body):
    """Sends head and then body on a plain socket, as sendall() of the two would."""
    pieces = [memoryview(head), memoryview(body)]
    while pieces:
        sent = sock.sendmsg(pieces)
        while pieces and sent >= len(pieces[0]):
            sent -= len(pieces[0])
            pieces.pop(0)
        if pieces and sent:
            pieces[0] = pieces[0][sent:]


class Request:
    """One received request, as the service handlers see it."""

    def __init__(self, method, path, headers, body, local_port=0, tls=False):
        self.method = method
        self.path = path
        self.headers = headers
        self.body = body
        self.local_port = local_port  # the port of the address the request arrived on
        self.tls = tls

    def header(self, name, default=None):
        return self.headers.get(name, default)


class Response:
    """An answer; its body is bytes, text (sent as UTF-8) or a view of bytes."""

    def __init__(self, status=200, body=b"", headers=None):
        self.status = status
        self.body = body if isinstance(body, (bytes, memoryview)) else body.encode()
        self.headers = dict(headers or {})


class ReceivedHeaders(http.client.HTTPMessage):
    """The headers of a received request, as the standard library parses them, whose lookups
    by name (get, [], in) and items() are answered from an index built once. A plain message
    scans and lower-cases every header per lookup, and a request is looked up some twenty
    times on its way through the emulator. The index is built again whenever the header list
    changed since (a header set, deleted or replaced, the policy swapped), and a value the
    policy does not answer as a plain string (a header carrying undecodable bytes) is looked
    up the plain way, as a fresh object each time."""

    _indexed = None  # (header list, its length, policy) the index was built from

    def _index(self):
        headers = self._headers
        indexed = self._indexed
        if indexed is None or indexed[0] is not headers or indexed[1] != len(headers) or indexed[2] is not self.policy:
            first = {}
            items = []
            policy = self.policy
            fetch = policy.header_fetch_parse
            # The standard policy answers a value of ASCII text as it is (only a value with
            # undecodable bytes becomes another object), and a request's values nearly always
            # are ASCII text.
            as_is = policy is email.policy.compat32
            for name, value in headers:
                if not (as_is and type(value) is str and value.isascii()):
                    value = fetch(name, value)
                    if type(value) is not str:
                        self._indexed = None
                        return None
                items.append((name, value))
                first.setdefault(name.lower(), value)
            self._first, self._items = first, items
            self._indexed = (headers, len(headers), policy)
        return self._first

    def get(self, name, failobj=None):
        # The index's check inline: a request is looked up some twenty times.
        indexed = self._indexed
        headers = self._headers
        if indexed is not None and indexed[0] is headers and indexed[1] == len(headers) and indexed[2] is self.policy:
            return self._first.get(name.lower(), failobj)
        first = self._index()
        if first is None:
            return super().get(name, failobj)
        return first.get(name.lower(), failobj)

    def __getitem__(self, name):
        return self.get(name)

    def __contains__(self, name):
        first = self._index()
        if first is None:
            return super().__contains__(name)
        return name.lower() in first

    def items(self):
        if self._index() is None:
            return super().items()
        return list(self._items)

    _content_type = None  # (index, default type, content type) of the last get_content_type

    def get_content_type(self):
        # The parser asks it several times per request; it follows from the Content-Type
        # header and the default type alone.
        if self._index() is None:
            return super().get_content_type()
        kept = self._content_type
        if kept is None or kept[0] is not self._indexed or kept[1] != self._default_type:
            kept = (self._indexed, self._default_type, super().get_content_type())
            self._content_type = kept
        return kept[2]

    def replace_header(self, _name, _value):
        # Changes a header in place, which the list's identity and length do not show.
        self._indexed = None
        super().replace_header(_name, _value)


# The standard reader's limits on a request head: a line of at most 65,536 bytes, and at most
# 100 lines counting the blank line that ends the head (so 99 headers).
HEAD_LINE_LIMIT = 65536
HEAD_LINES_LIMIT = 100

# A header line that the standard parser takes as it stands: a name of token characters, a
# colon, blanks, then a value of blanks, visible characters and bytes above 0x7f (0x85 aside:
# some line splitters break lines at it), ended by CRLF or LF. Its header is (name, value):
# the leading blanks dropped, the line end removed, trailing blanks kept. A match starts only
# at a line's start, and the value's first character is not a blank, so a line that is not
# plain fails in one pass over it: a search that could start anywhere, or blanks that could
# belong to either part, would take time quadratic in the line (seconds for a 64 KiB line).
_PLAIN_LINE_RE = re.compile(
    r"^([!#$%&'*+\-.^_`|~0-9A-Za-z]+):[ \t]*((?:[\x21-\x7e\x80-\x84\x86-\xff][\t\x20-\x7e\x80-\x84\x86-\xff]*)?)\r?\n",
    re.MULTILINE)

# The standard parse of a head, through the email parser: line by line, with its defects.
_standard_parse_headers = getattr(http.client.parse_headers, "standard", http.client.parse_headers)


def read_head(fp, _class):
    """Reads a request head from fp into a message of _class as the standard parse_headers()
    does: the same reads, limits and errors, and the same message. A head of plain header lines
    only is parsed here, in about 10 us where the email parser takes 45 us (of about 330 us of
    CPU a ranged GET costs the emulator). Any other head (a folded line, a bare CR, a line
    without a colon or with a blank before it, a multipart or message type) goes to the
    standard parser, so it gets the same headers, defects and answers as before."""
    lines = []
    while True:
        line = fp.readline(HEAD_LINE_LIMIT + 1)
        if len(line) > HEAD_LINE_LIMIT:
            raise http.client.LineTooLong("header line")
        lines.append(line)
        if len(lines) > HEAD_LINES_LIMIT:
            raise http.client.HTTPException("got more than %d headers" % HEAD_LINES_LIMIT)
        if line in (b"\r\n", b"\n", b""):
            break
    head = b"".join(lines)
    text = head.decode("iso-8859-1")
    # Split at the plain lines: [gap, name, value, gap, name, value, ..., rest]. The head is
    # plain when no gap holds anything and the rest is the blank line that ends it.
    parts = _PLAIN_LINE_RE.split(text)
    lowered = text.lower()
    # The email parser goes on to parse the body of a multipart or message type; a head that
    # may name one (those words anywhere in it) is left to it.
    if (parts[-1] in ("\r\n", "\n") and not any(parts[:-1:3]) and "multipart" not in lowered
            and "message" not in lowered):
        message = _class(policy=email.policy.compat32)
        for name, value in zip(parts[1::3], parts[2::3]):
            message.set_raw(name, value)
        message.set_payload("")
        return message
    return _standard_parse_headers(io.BytesIO(head), _class)


def _parse_headers(fp, _class=http.client.HTTPMessage, **options):
    # The standard request handler reads every head through http.client.parse_headers; the
    # heads of the emulators' own message class are read by read_head(), every other caller
    # (an HTTP client in the same process) keeps the standard function.
    if _class is ReceivedHeaders and not options:
        return read_head(fp, _class)
    return _standard_parse_headers(fp, _class, **options)


_parse_headers.standard = _standard_parse_headers
http.client.parse_headers = _parse_headers


class FaultRule:
    def __init__(self, rule_id, spec):
        if not isinstance(spec, dict):
            raise ValueError("a fault rule is a JSON object")
        self.id = rule_id
        self.method = spec.get("method")
        self.path = spec.get("path")
        self.path_regex = re.compile(spec["path_regex"]) if spec.get("path_regex") else None
        self.headers = spec.get("headers") or {}
        self.remaining = int(spec.get("count", 1))
        self.delay = float(spec.get("delay", 0))
        self.drop = bool(spec.get("drop", False))
        self.drop_answer = bool(spec.get("drop_answer", False))
        self.serve_first = bool(spec.get("serve_first", False))
        self.status = spec.get("status")
        self.body = spec.get("body", "")
        self.reply_headers = spec.get("reply_headers") or {}
        self.omit_headers = {str(name).lower() for name in spec.get("omit_headers") or ()}
        self.add_headers = [(str(name), str(value)) for name, value in spec.get("add_headers") or ()]
        self.etag_form = spec.get("etag_form")
        self.chunked = bool(spec.get("chunked", False))
        if self.etag_form not in (None, "unquoted", "upper"):
            raise ValueError("etag_form must be \"unquoted\" or \"upper\"")
        self.raw = spec.get("raw")
        if self.raw is not None and not isinstance(self.raw, str):
            raise ValueError("raw must be a string")
        self.reset = bool(spec.get("reset", False))
        if self.status is not None:
            self.status = int(self.status)
            if not 100 <= self.status <= 599:
                raise ValueError("status must be an HTTP status code")

    def matches(self, method, path, headers):
        if self.remaining == 0:
            return False
        if self.method and self.method != method:
            return False
        if self.path is not None and self.path != path:
            return False
        if self.path_regex and not self.path_regex.search(path):
            return False
        for name, value in self.headers.items():
            if headers.get(name) != value:
                return False
        return True


class EmulatorServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # Clients open tens of connections at once (parts in flight, the groups of a vectored
    # read); with the default backlog of 5 the kernel drops the surplus connection requests,
    # and each of those clients waits a second for its retransmission.
    request_queue_size = 128

    def __init__(self, address, service, tls_context=None):
        super().__init__(address, EmulatorHandler)
        self.service = service
        self.tls_context = tls_context

    def finish_request(self, request, client_address):
        # Runs on the connection's own thread: a TLS client (its first byte is a handshake
        # record, 0x16) is wrapped here, so a slow handshake never stalls the accept loop.
        if self.tls_context is not None:
            request.settimeout(10)
            try:
                first = request.recv(1, socket.MSG_PEEK)
            except OSError:
                return
            if first == b"\x16":
                try:
                    request = self.tls_context.wrap_socket(request, server_side=True)
                except (ssl.SSLError, OSError):
                    return
            request.settimeout(None)
        self.RequestHandlerClass(request, client_address, self)


class Emulator:
    """The service behind the server. Subclass it; keep handle() plain and readable."""

    name = "echo"

    def __init__(self):
        self.lock = threading.RLock()
        self.faults = []
        self.next_fault_id = 1
        self.journal = []
        # Requests recorded since the last reset; the journal keeps only the newest, so each
        # entry carries its number and a count never silently stops at the journal's size.
        self.recorded = 0

    # --- to override -------------------------------------------------------------
    def handle(self, request):
        """Answers one request. The base echoes what it received."""
        reply = {"method": request.method, "path": request.path, "body_size": len(request.body)}
        return Response(200, json.dumps(reply), {"Content-Type": "application/json"})

    def snapshot_state(self):
        return {}

    def reset_state(self):
        """Called by /__control/reset; subclasses clear what a test may have left."""

    def configure(self, settings):
        """Applies the subclass's own switches; the base has none."""
        if settings:
            raise ValueError("no configurable settings")

    # --- fault switchboard --------------------------------------------------------
    def add_fault(self, spec):
        with self.lock:
            rule = FaultRule(self.next_fault_id, spec)
            self.next_fault_id += 1
            self.faults.append(rule)
            return rule.id

    def take_fault(self, method, path, headers):
        with self.lock:
            for rule in self.faults:
                if rule.matches(method, path, headers):
                    if rule.remaining > 0:
                        rule.remaining -= 1
                    return rule
        return None

    def record(self, request):
        with self.lock:
            if len(self.journal) >= JOURNAL_LIMIT:
                self.journal.pop(0)
            self.journal.append({
                "seq": self.recorded,
                "method": request.method,
                "path": request.path,
                "headers": dict(request.headers.items()),
                "body_size": len(request.body),
                "port": request.local_port,
            })
            self.recorded += 1

    def control(self, request):
        what = request.path[len(CONTROL_PREFIX):]
        if request.method == "POST" and what == "fault":
            try:
                rule_id = self.add_fault(json.loads(request.body or b"{}"))
            except (ValueError, TypeError, re.error) as err:
                return Response(400, json.dumps({"error": str(err)}))
            return Response(200, json.dumps({"id": rule_id}))
        if request.method == "DELETE" and what == "fault":
            with self.lock:
                self.faults.clear()
            return Response(200, "{}")
        if request.method == "POST" and what == "reset":
            with self.lock:
                self.faults.clear()
                self.journal.clear()
                self.recorded = 0
                self.reset_state()
            return Response(200, "{}")
        if request.method == "GET" and what == "requests":
            with self.lock:
                return Response(200, json.dumps(self.journal))
        if request.method == "POST" and what == "config":
            try:
                settings = json.loads(request.body or b"{}")
                if not isinstance(settings, dict):
                    raise ValueError("a configuration is a JSON object")
                with self.lock:
                    self.configure(settings)
            except (ValueError, TypeError, KeyError) as err:
                return Response(400, json.dumps({"error": str(err)}))
            return Response(200, "{}")
        if request.method == "GET" and what == "state":
            with self.lock:
                return Response(200, json.dumps(self.snapshot_state()))
        return Response(404, json.dumps({"error": "no control endpoint " + what}))


class EmulatorHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "wirax-emulator"
    MessageClass = ReceivedHeaders
    # The head and the body of an answer are two writes: without this the body waits for
    # the client's delayed acknowledgement of the head, about 40 ms per request.
    disable_nagle_algorithm = True

    # The Date of the answers of the current second: (second, text).
    _date_of_second = (None, "")

    def log_message(self, fmt, *args):  # keep test output quiet
        pass

    def date_time_string(self, timestamp=None):
        if timestamp is not None:
            return super().date_time_string(timestamp)
        # The text names whole seconds, so every answer of one second carries the same one.
        now = time.time()
        second, text = EmulatorHandler._date_of_second
        if second != int(now):
            text = super().date_time_string(now)
            EmulatorHandler._date_of_second = (int(now), text)
        return text

    def _read_body(self):
        if "Transfer-Encoding" in self.headers and "Content-Length" in self.headers:
            # HTTP/1.1 lets a request frame its body one way only; one with both may be read
            # differently by every hop, so it is refused as a real front end refuses it.
            raise ValueError("both Transfer-Encoding and Content-Length")
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            chunks = []
            while True:
                size_line = self.rfile.readline(65537)
                size = int(size_line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline(65537) not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                chunks.append(self.rfile.read(size))
                self.rfile.readline(3)
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0:
            raise ValueError("negative Content-Length")
        return self.rfile.read(length) if length else b""

    def _head(self, status, headers, extra=()):
        """The head that send_response(status), send_header() of each header and
        end_headers() write, built in one piece (a dozen calls per answer otherwise), with the
        same effect of a Connection header on the connection. `extra` fields follow, in order."""
        self.log_request(status)
        message = self.responses[status][0] if status in self.responses else ""
        lines = ["%s %d %s\r\nServer: %s\r\nDate: %s\r\n" % (
            self.protocol_version, status, message, self.version_string(), self.date_time_string())]
        for name, value in [*headers.items(), *extra]:
            lines.append("%s: %s\r\n" % (name, value))
            if name.lower() == "connection":
                if value.lower() == "close":
                    self.close_connection = True
                elif value.lower() == "keep-alive":
                    self.close_connection = False
        lines.append("\r\n")
        head = "".join(lines).encode("latin-1", "strict")
        pending = getattr(self, "_headers_buffer", None)
        if pending:
            head = b"".join(pending) + head
            self._headers_buffer = []
        return head

    def _send(self, response, head_only=False, omit=(), rule=None):
        headers = dict(response.headers)
        headers.setdefault("Content-Length", str(len(response.body)))
        if omit:
            headers = {name: value for name, value in headers.items() if name.lower() not in omit}
        if rule is not None and rule.etag_form is not None:
            for name, value in headers.items():
                if name.lower() == "etag":
                    bare = value.strip('"')
                    headers[name] = bare if rule.etag_form == "unquoted" else '"%s"' % bare.upper()
        body = response.body if not head_only else b""
        if rule is not None and rule.chunked and not head_only and self.request_version == "HTTP/1.1":
            headers = {name: value for name, value in headers.items() if name.lower() != "content-length"}
            headers["Transfer-Encoding"] = "chunked"
            pieces = [body[i:i + 7] for i in range(0, len(body), 7)]
            body = b"".join(b"%x\r\n%s\r\n" % (len(piece), piece) for piece in pieces) + b"0\r\n\r\n"
        if self.request_version != "HTTP/0.9":
            head = self._head(response.status, headers, rule.add_headers if rule is not None else ())
        else:
            # A simple (HTTP/0.9) request is answered through the standard calls, as before:
            # they write no head for it.
            self.send_response(response.status)
            for name, value in headers.items():
                self.send_header(name, value)
            self._headers_buffer.append(b"\r\n")
            head = b"".join(self._headers_buffer)
            self._headers_buffer = []
        # The head is sent with the body in one call: one system call per answer, not two.
        if not body:
            self.wfile.write(head)
        elif len(body) <= SMALL_BODY or isinstance(self.connection, ssl.SSLSocket):
            if len(body) <= SMALL_BODY:
                self.wfile.write(head + body)
            else:
                self.wfile.write(head)
                self.wfile.write(body)
        else:
            send_all(self.connection, head, body)

    def _close(self, reset):
        """Ends the connection; with reset the peer sees a TCP reset, not a clean close."""
        self.close_connection = True
        if reset:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()

    def _dispatch(self):
        service = self.server.service
        try:
            body = self._read_body()
        except ValueError:
            self._send(Response(400, "bad body"))
            self.close_connection = True
            return
        tls = isinstance(self.connection, ssl.SSLSocket)
        request = Request(self.command, self.path, self.headers, body, self.server.server_address[1], tls)
        if self.path.startswith(CONTROL_PREFIX):
            self._send(service.control(request))
            return
        if self.server.tls_context is not None and not tls:
            self._send(Response(400, "TLS required"))
            return
        service.record(request)
        rule = service.take_fault(self.command, self.path, self.headers)
        response = None
        if rule is not None and rule.serve_first:
            response = self._serve(service, request)
        if rule is not None:
            if rule.delay > 0:
                time.sleep(rule.delay)
            if rule.drop:
                self._close(rule.reset)
                return
            if rule.raw is not None:
                self.wfile.write(rule.raw.encode("latin-1"))
                self.wfile.flush()
                self._close(rule.reset)
                return
            if rule.status is not None:
                self._send(Response(rule.status, rule.body, rule.reply_headers), self.command == "HEAD",
                           rule.omit_headers)
                if rule.reset:
                    self.wfile.flush()
                    self._close(True)
                return
        if response is None:
            response = self._serve(service, request)
        if rule is not None and rule.drop_answer:
            self._close(rule.reset)
            return
        self._send(response, self.command == "HEAD", rule.omit_headers if rule is not None else (), rule)

    @staticmethod
    def _serve(service, request):
        try:
            return service.handle(request)
        except Exception as err:  # an emulator bug must show, not hang the client
            return Response(500, "emulator error: %r" % (err,))

    do_GET = do_PUT = do_POST = do_DELETE = do_HEAD = do_PATCH = _dispatch


def main(service_factory=Emulator, argv=None):
    parser = argparse.ArgumentParser(description="local %s emulator" % service_factory.name)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--tls-cert", help="PEM certificate chain: serve HTTPS with it")
    parser.add_argument("--tls-key", help="PEM private key of --tls-cert")
    if hasattr(service_factory, "add_arguments"):
        service_factory.add_arguments(parser)
    args = parser.parse_args(argv)

    tls_context = None
    if args.tls_cert or args.tls_key:
        if not (args.tls_cert and args.tls_key):
            parser.error("--tls-cert and --tls-key go together")
        tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls_context.load_cert_chain(args.tls_cert, args.tls_key)
    service = service_factory.from_args(args) if hasattr(service_factory, "from_args") else service_factory()
    try:
        server = EmulatorServer(("127.0.0.1", args.port), service, tls_context)
    except OSError as err:
        print("BIND FAILED %s" % err, flush=True)
        return 3
    port = server.server_address[1]
    if args.port_file:
        with open(args.port_file, "w") as f:
            f.write("%d\n" % port)
    print("LISTENING %d" % port, flush=True)

    def stop(_signum, _frame):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
