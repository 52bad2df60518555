"""Wide-table service emulator: protobuf over HTTP, rows in the plain-buffer format.

Every request is "POST /<Action>" whose body is the action's serialized request message
(wide_table_wire.py holds both formats). A 2xx answer carries the action's response message,
any other an Error {code, message}. Every answer carries "x-qbx-requestid" and
"x-qbx-contentmd5" (Base64 of the body's MD5), error answers too.

Each request must carry
  x-qbx-contentmd5    Base64(MD5(body))
  x-qbx-date          UTC time "YYYY-MM-DDTHH:MM:SS.ffffffZ", within CLOCK_SKEW_SECONDS of now
  x-qbx-apiversion    "2015-12-31"
  x-qbx-accesskeyid   a known key; "x-qbx-ststoken" must be that key's token if it has one
  x-qbx-instancename  any non-empty name, or the configured one
  x-qbx-sdk-traceid   a 36-character UUID text
  UserAgent and user-agent, both "GHX WiraxFS"
  x-qbx-signature     Base64(HMAC-SHA1(secret, S)), S = "/" + action + "\\nPOST\\n\\n" followed by
                      one line name + ":" + value + "\\n" per header whose name starts with
                      "x-qbx-" (other than the signature), names in byte order
A missing or wrong header is 400 QBXParameterInvalid, a bad signature, key or token
403 QBXAuthFailed, a body that does not match its MD5 400 QBXContentMD5Mismatch.

Tables keep real state: rows keyed by their primary key (checked against the table's
schema), each column a list of versions (timestamp in ms, value), newest first, at most
max_versions of the table. Actions: CreateTable (409 QBXObjectAlreadyExist when it exists),
ListTable, DescribeTable, UpdateTable, DeleteTable, CreateIndex, DropIndex (index metas only,
no index data), ComputeSplitPointsBySize (no split points), DescribeTableSecret, GetRow,
PutRow, UpdateRow, DeleteRow, BatchGetRow, BatchWriteRow (per-row is_ok and error, never
atomic), GetRange (pages of at most "range_page" rows with next_start_primary_key),
StartLocalTransaction, CommitTransaction, AbortTransaction (ids only: a write naming an
unknown id is refused, writes apply at once). A failed row-existence or column condition is
403 QBXConditionCheckFail; an unknown table 404 QBXObjectNotExist.

Control interface (besides emulator_base's):
  POST /__control/keys   {"<id>": {"secret": s, "token": t}}: access keys (default test-ak/test-sk)
  POST /__control/config {"instance": name or null, "range_page": n}
  POST /__control/qbx_fault {"kind": k, "action": a (default every action), "count": n (default 1,
                         -1 every one), ...}, answers {"id": n}. Kinds:
      drop_before     close the connection before the request is applied
      drop_after      apply the request, then close the connection without an answer
      late            apply the request, then answer after "seconds"
      error           answer "status" (default 503) with Error "code"/"message", not applied
      error_after     apply the request, then answer "status" (default 503) with Error
                      "code"/"message" (default QBXServerUnavailable) as if it had failed
      no_request_id   answer "status" (default 503) with an Error and no x-qbx-requestid
      wrong_md5       answer with an x-qbx-contentmd5 that does not match the body
      missing_md5     answer without x-qbx-contentmd5
      truncated_body  declare the whole body's length, send half of it, close
      bad_row_crc     the first row a GetRow, BatchGetRow or GetRange returns carries a wrong
                      row checksum
      bad_cell_crc    the same with a wrong checksum on that row's first cell
      row_error       in a batch, row number "row" (default 0) of the first table fails with
                      "code" (default QBXServerBusy) and is not applied
  GET  /__control/state  tables with their rows (values as JSON), transactions, key ids
"""

import base64
import hashlib
import hmac
import json
import re
import sys
import threading
import time
import uuid
from datetime import datetime, timezone

import emulator_base
import wide_table_wire as wire
from emulator_base import Emulator, Response
from wide_table_wire import WireError

API_VERSION = "2015-12-31"
USER_AGENT = "GHX WiraxFS"
CLOCK_SKEW_SECONDS = 15 * 60
DEFAULT_RANGE_PAGE = 5000
DATE_FORMAT = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z$")
TRACE_ID_FORMAT = re.compile(r"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$")

STATUS_OF = {
    "QBXParameterInvalid": 400, "QBXContentMD5Mismatch": 400, "QBXUnsupportOperation": 400,
    "QBXAuthFailed": 403, "QBXConditionCheckFail": 403, "QBXQuotaExhausted": 403, "QBXNotEnoughCapacityUnit": 403,
    "QBXObjectNotExist": 404, "QBXTableNotReady": 404,
    "QBXObjectAlreadyExist": 409, "QBXRowOperationConflict": 409,
    "QBXInternalServerError": 500,
    "QBXServerBusy": 503, "QBXServerUnavailable": 503, "QBXTimeout": 503, "QBXPartitionUnavailable": 503,
}

# The actions whose answers carry rows, where the checksum faults apply.
READ_ACTIONS = ("GetRow", "BatchGetRow", "GetRange")

PK_TYPE_OF_VALUE = {wire.VT_INTEGER: 1, wire.VT_STRING: 2, wire.VT_BLOB: 3}

FAULT_KINDS = {"drop_before", "drop_after", "late", "error", "error_after", "no_request_id", "wrong_md5", "missing_md5",
               "truncated_body", "bad_row_crc", "bad_cell_crc", "row_error"}

# The actions and their message pairs; every one answers with its own response message.
ACTIONS = ("CreateTable", "ListTable", "DescribeTable", "UpdateTable", "DeleteTable", "CreateIndex", "DropIndex",
           "ComputeSplitPointsBySize", "DescribeTableSecret", "GetRow", "PutRow", "UpdateRow", "DeleteRow",
           "BatchGetRow", "BatchWriteRow", "GetRange", "StartLocalTransaction", "CommitTransaction",
           "AbortTransaction")


class QbxError(Exception):
    def __init__(self, code, message, injected=False):
        super().__init__(message)
        self.code = code
        self.message = message
        self.injected = injected


def now_ms():
    return int(time.time() * 1000)


def consumed(read=0, write=0):
    return {"capacity_unit": {"read": read, "write": write}}


def md5_base64(body):
    return base64.b64encode(hashlib.md5(body).digest()).decode()


def string_to_sign(action, headers):
    """What the signature covers: the action's path, the method, an empty line and every
    x-qbx- header but the signature, by name in byte order, exactly as received."""
    text = "/" + action + "\n" + "POST\n" + "\n"
    for name in sorted(h for h in headers if h.startswith("x-qbx-") and h != "x-qbx-signature"):
        text += name + ":" + headers[name] + "\n"
    return text


def sign(secret, text):
    return base64.b64encode(hmac.new(secret.encode(), text.encode(), hashlib.sha1).digest()).decode()


def sort_key(primary_key):
    """Orders primary keys column by column; the infinite bounds sort before and after all."""
    key = []
    for _name, (vt, payload) in primary_key:
        if vt == wire.VT_INF_MIN:
            key.append((0,))
        elif vt == wire.VT_INF_MAX:
            key.append((2,))
        else:
            key.append((1, payload))
    return tuple(key)


def value_json(value):
    vt, payload = value
    if vt in (wire.VT_STRING, wire.VT_BLOB):
        return {"type": vt, "hex": payload.hex(), "text": payload.decode("utf-8", "replace")}
    return {"type": vt, "value": payload}


class Table:
    def __init__(self, meta, options, throughput, index_metas):
        self.meta = meta
        self.options = options
        self.throughput = throughput
        self.index_metas = index_metas
        self.rows = {}  # sort key -> (primary key, {column name: [(timestamp, value)], newest first})
        self.last_increase = int(time.time())
        self.auto_increment = 0

    @property
    def max_versions(self):
        return max(1, int(self.options.get("max_versions", 1)))


class WideTable(Emulator):
    name = "wide_table"

    def __init__(self):
        super().__init__()
        self.reset_state()

    def reset_state(self):
        self.keys = {"test-ak": {"secret": "test-sk", "token": ""}}
        self.tables = {}
        self.transactions = {}
        self.instance = None
        self.range_page = DEFAULT_RANGE_PAGE
        self.qbx_faults = []
        self.next_qbx_fault = 1

    def configure(self, settings):
        settings = dict(settings)
        if "instance" in settings:
            self.instance = settings.pop("instance")
        if "range_page" in settings:
            page = int(settings.pop("range_page"))
            if page < 1:
                raise ValueError("range_page must be at least 1")
            self.range_page = page
        super().configure(settings)

    def snapshot_state(self):
        tables = {}
        for name, table in self.tables.items():
            rows = []
            for _key, (primary_key, columns) in sorted(table.rows.items()):
                rows.append({
                    "primary_key": [[n.decode(), value_json(v)] for n, v in primary_key],
                    "columns": {c.decode(): [[ts, value_json(v)] for ts, v in versions]
                                for c, versions in sorted(columns.items())},
                })
            tables[name] = {"options": table.options, "rows": rows, "index_metas": table.index_metas}
        return {"tables": tables, "transactions": sorted(self.transactions), "keys": sorted(self.keys)}

    # --- control ---------------------------------------------------------------------------------
    def control(self, request):
        what = request.path[len(emulator_base.CONTROL_PREFIX):]
        if request.method == "POST" and what in ("keys", "qbx_fault"):
            try:
                spec = json.loads(request.body or b"{}")
                if not isinstance(spec, dict):
                    raise ValueError("a JSON object is expected")
                with self.lock:
                    if what == "keys":
                        for key_id, key in spec.items():
                            self.keys[key_id] = {"secret": str(key["secret"]), "token": str(key.get("token", ""))}
                        return Response(200, "{}")
                    return Response(200, json.dumps({"id": self.add_qbx_fault(spec)}))
            except (ValueError, TypeError, KeyError) as err:
                return Response(400, json.dumps({"error": str(err)}))
        return super().control(request)

    def add_qbx_fault(self, spec):
        kind = spec.get("kind")
        if kind not in FAULT_KINDS:
            raise ValueError("unknown fault kind %r" % (kind,))
        action = spec.get("action")
        if action is not None and action not in ACTIONS:
            raise ValueError("unknown action %r" % (action,))
        count = int(spec.get("count", 1))
        if kind in ("drop_before", "drop_after"):
            # The connection itself is the base's: its switchboard closes it.
            rule = {"method": "POST", "count": count, "drop" if kind == "drop_before" else "drop_answer": True}
            if action:
                rule["path"] = "/" + action
            return self.add_fault(rule)
        fault = dict(spec, count=count, id=self.next_qbx_fault)
        if kind == "late":
            fault["seconds"] = float(spec.get("seconds", 11))
        if kind in ("error", "error_after", "no_request_id"):
            fault["status"] = int(spec.get("status", 503))
        self.next_qbx_fault += 1
        self.qbx_faults.append(fault)
        return "qbx-%d" % fault["id"]

    def take_qbx_fault(self, action, kinds):
        with self.lock:
            for fault in self.qbx_faults:
                if fault["count"] != 0 and fault["kind"] in kinds and fault.get("action") in (None, action):
                    if fault["count"] > 0:
                        fault["count"] -= 1
                    return fault
        return None

    # --- requests ----------------------------------------------------------------------------------
    def handle(self, request):
        request_id = uuid.uuid4().hex
        action = request.path[1:] if request.path.startswith("/") else request.path
        before = self.take_qbx_fault(action, ("error", "no_request_id"))
        late = None
        corrupt = None
        try:
            if request.method != "POST" or action not in ACTIONS:
                raise QbxError("QBXUnsupportOperation",
                               "Unsupported operation: %s %s." % (request.method, request.path))
            with self.lock:
                self.authenticate(request, action)
            if before is not None:
                raise QbxError(before.get("code", "QBXServerUnavailable"), before.get("message", "Injected fault."),
                               injected=True)
            crc_fault = self.take_qbx_fault(action, ("bad_row_crc", "bad_cell_crc")) if action in READ_ACTIONS \
                else None
            if crc_fault is not None:
                corrupt = "row" if crc_fault["kind"] == "bad_row_crc" else "cell"
            try:
                message = wire.decode(action + "Request", request.body)
            except WireError as err:
                raise QbxError("QBXParameterInvalid", "Invalid request body: %s." % err) from None
            with self.lock:
                answer = getattr(self, "do_" + action)(message, corrupt)
            late = self.take_qbx_fault(action, ("late",))
            after = self.take_qbx_fault(action, ("error_after",))
            if after is not None:
                before = after
                raise QbxError(after.get("code", "QBXServerUnavailable"), after.get("message", "Injected fault."),
                               injected=True)
            status, body = 200, wire.encode(action + "Response", answer)
        except QbxError as err:
            status = STATUS_OF.get(err.code, 400)
            if before is not None and err.injected:
                status = before["status"]
            body = wire.encode("Error", {"code": err.code, "message": err.message})
        headers = {"Content-Type": "application/x-protobuf", "x-qbx-requestid": request_id,
                   "x-qbx-contentmd5": md5_base64(body)}
        if before is not None and before["kind"] == "no_request_id":
            del headers["x-qbx-requestid"]
        if late is not None:
            time.sleep(late["seconds"])
        answer_fault = self.take_qbx_fault(action, ("wrong_md5", "missing_md5", "truncated_body"))
        if answer_fault is not None:
            if answer_fault["kind"] == "wrong_md5":
                headers["x-qbx-contentmd5"] = md5_base64(body + b"\0")
            elif answer_fault["kind"] == "missing_md5":
                del headers["x-qbx-contentmd5"]
            else:
                headers["Content-Length"] = str(len(body))
                headers["Connection"] = "close"
                body = body[:len(body) // 2]
        return Response(status, body, headers)

    def authenticate(self, request, action):
        # Header names are matched without regard to case (a proxy may change it); the client
        # stores and signs them in lower case.
        names = [name.lower() for name in request.headers.keys()]
        if len(set(names)) != len(names):
            raise QbxError("QBXParameterInvalid", "A header is repeated.")
        headers = {name.lower(): value for name, value in request.headers.items()}
        for required in ("x-qbx-contentmd5", "x-qbx-date", "x-qbx-apiversion", "x-qbx-accesskeyid",
                         "x-qbx-instancename", "x-qbx-sdk-traceid", "x-qbx-signature"):
            if required not in headers:
                raise QbxError("QBXParameterInvalid", "Missing header %s." % required)
        for name in ("useragent", "user-agent"):
            if headers.get(name) != USER_AGENT:
                raise QbxError("QBXParameterInvalid", "Header %s must be %s." % (name, USER_AGENT))
        if headers["x-qbx-apiversion"] != API_VERSION:
            raise QbxError("QBXParameterInvalid", "Unsupported API version.")
        if not DATE_FORMAT.match(headers["x-qbx-date"]):
            raise QbxError("QBXParameterInvalid", "Malformed x-qbx-date.")
        stamp = datetime.strptime(headers["x-qbx-date"], "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=timezone.utc)
        if abs(stamp.timestamp() - time.time()) > CLOCK_SKEW_SECONDS:
            raise QbxError("QBXAuthFailed", "x-qbx-date is too far from the server's time.")
        if not TRACE_ID_FORMAT.match(headers["x-qbx-sdk-traceid"]):
            raise QbxError("QBXParameterInvalid", "Malformed x-qbx-sdk-traceid.")
        if not headers["x-qbx-instancename"] or (self.instance is not None
                                                  and headers["x-qbx-instancename"] != self.instance):
            raise QbxError("QBXParameterInvalid", "Unknown instance.")
        key = self.keys.get(headers["x-qbx-accesskeyid"])
        if key is None:
            raise QbxError("QBXAuthFailed", "Unknown access key id.")
        if headers.get("x-qbx-ststoken", "") != key["token"]:
            raise QbxError("QBXAuthFailed", "Security token mismatch.")
        if not hmac.compare_digest(sign(key["secret"], string_to_sign(action, headers)), headers["x-qbx-signature"]):
            raise QbxError("QBXAuthFailed", "Signature mismatch.")
        if headers["x-qbx-contentmd5"] != md5_base64(request.body):
            raise QbxError("QBXContentMD5Mismatch", "Content MD5 mismatch.")

    # --- helpers -----------------------------------------------------------------------------------
    def table(self, name):
        table = self.tables.get(name)
        if table is None:
            raise QbxError("QBXObjectNotExist", "Requested table does not exist.")
        return table

    def check_transaction(self, message):
        if "transaction_id" in message and message["transaction_id"] not in self.transactions:
            raise QbxError("QBXParameterInvalid", "Unknown transaction.")

    def primary_key(self, table, data, bounds=False, auto_increment=False):
        """The decoded primary key of `data`, checked against the table's schema."""
        try:
            row = wire.read_row(data)
        except WireError as err:
            raise QbxError("QBXParameterInvalid", "Invalid primary key: %s." % err) from None
        schema = table.meta.get("primary_key", [])
        if len(row.primary_key) != len(schema):
            raise QbxError("QBXParameterInvalid", "The number of primary-key columns must be %d." % len(schema))
        key = []
        for (name, value), column in zip(row.primary_key, schema):
            if name.decode("utf-8", "replace") != column["name"]:
                raise QbxError("QBXParameterInvalid", "Primary-key column %s is out of order." % column["name"])
            vt = value[0]
            if vt in (wire.VT_INF_MIN, wire.VT_INF_MAX) and bounds:
                pass
            elif vt == wire.VT_AUTO_INCREMENT and auto_increment and column.get("option") == 1:
                table.auto_increment += 1
                value = (wire.VT_INTEGER, table.auto_increment)
            elif PK_TYPE_OF_VALUE.get(vt) != column["type"]:
                raise QbxError("QBXParameterInvalid", "Primary-key column %s has the wrong type." % column["name"])
            key.append((name, value))
        return key, row

    def change(self, table, data, delete=False, auto_increment=False):
        """A row change: its primary key and its cells."""
        key, row = self.primary_key(table, data, auto_increment=auto_increment)
        if row.delete != delete:
            raise QbxError("QBXParameterInvalid", "The delete marker does not fit the operation.")
        return key, row.cells

    def column_versions(self, columns, name, latest_only):
        versions = columns.get(name, [])
        return versions[:1] if latest_only else versions

    def passes(self, filter_bytes, columns):
        try:
            outer = wire.decode("Filter", filter_bytes)
            if outer["type"] == 1:
                single = wire.decode("SingleColumnValueFilter", outer["filter"])
                expected = wire.read_value(single["column_value"])
                versions = self.column_versions(columns, single["column_name"].encode(),
                                                single["latest_version_only"])
                if not versions:
                    return not single["filter_if_missing"]
                return any(self.compare(single["comparator"], value, expected) for _ts, value in versions)
            if outer["type"] == 2:
                composite = wire.decode("CompositeColumnValueFilter", outer["filter"])
                subs = [self.passes(wire.encode("Filter", sub), columns) for sub in composite.get("sub_filters", [])]
                if composite["combinator"] == 1:
                    if len(subs) != 1:
                        raise QbxError("QBXParameterInvalid", "NOT takes one sub-filter.")
                    return not subs[0]
                if len(subs) < 2:
                    raise QbxError("QBXParameterInvalid", "AND and OR take two sub-filters or more.")
                return all(subs) if composite["combinator"] == 2 else any(subs)
        except WireError as err:
            raise QbxError("QBXParameterInvalid", "Invalid filter: %s." % err) from None
        raise QbxError("QBXParameterInvalid", "Unsupported filter type.")

    @staticmethod
    def compare(comparator, value, expected):
        if value[0] != expected[0]:
            return comparator == 2  # values of different types are never equal
        a, b = value[1], expected[1]
        if value[0] == wire.VT_DOUBLE:
            a, b = (wire.struct.unpack("<d", wire.struct.pack("<Q", x))[0] for x in (a, b))
        return {1: a == b, 2: a != b, 3: a > b, 4: a >= b, 5: a < b, 6: a <= b}[comparator]

    def check_condition(self, table, condition, key):
        stored = table.rows.get(sort_key(key))
        expectation = condition["row_existence"]
        if expectation == 1 and stored is None or expectation == 2 and stored is not None:
            raise QbxError("QBXConditionCheckFail", "Condition check failed.")
        if "column_condition" in condition:
            if not self.passes(condition["column_condition"], stored[1] if stored else {}):
                raise QbxError("QBXConditionCheckFail", "Condition check failed.")

    def read_columns(self, table, columns, message):
        """The cells of a read: the asked columns, versions by time range and max_versions."""
        wanted = {c.encode() for c in message.get("columns_to_get", [])}
        time_range = message.get("time_range", {})
        max_versions = message.get("max_versions")
        if max_versions is None and not time_range:
            max_versions = 1
        if max_versions is not None and max_versions < 1:
            raise QbxError("QBXParameterInvalid", "max_versions must be positive.")
        start = message.get("start_column", "").encode()
        end = message.get("end_column", "").encode()
        cells = []
        for name in sorted(columns):
            if wanted and name not in wanted or name < start or end and name >= end:
                continue
            versions = columns[name]
            if "specific_time" in time_range:
                versions = [v for v in versions if v[0] == time_range["specific_time"]]
            else:
                versions = [v for v in versions if time_range.get("start_time", -(1 << 63)) <= v[0]
                            < time_range.get("end_time", 1 << 63)]
            for timestamp, value in versions[:max_versions]:
                cells.append(wire.Cell(name, value, timestamp=timestamp))
        return cells

    def read_one(self, table, key, message):
        """The row as a read returns it, or None."""
        stored = table.rows.get(sort_key(key))
        if stored is None:
            return None
        if "filter" in message and not self.passes(message["filter"], stored[1]):
            return None
        return wire.Row(stored[0], self.read_columns(table, stored[1], message))

    def apply(self, table, operation, key, cells):
        """PUT replaces the row, UPDATE changes its columns, DELETE removes it."""
        slot = sort_key(key)
        if operation == "DELETE":
            table.rows.pop(slot, None)
            return
        now = now_ms()
        columns = {} if operation == "PUT" else {c: list(v) for c, v in table.rows.get(slot, (key, {}))[1].items()}
        for cell in cells:
            if operation == "PUT" and (cell.op is not None or cell.value is None):
                raise QbxError("QBXParameterInvalid", "A put cell needs a value and no cell type.")
            if cell.value is not None and cell.value[0] in (wire.VT_NULL, wire.VT_INF_MIN, wire.VT_INF_MAX,
                                                             wire.VT_AUTO_INCREMENT):
                raise QbxError("QBXParameterInvalid", "Unsupported column value type.")
            versions = columns.setdefault(cell.name, [])
            if cell.op == wire.DELETE_ALL_VERSIONS:
                columns.pop(cell.name)
            elif cell.op == wire.DELETE_ONE_VERSION:
                if cell.timestamp is None:
                    raise QbxError("QBXParameterInvalid", "Deleting one version needs its timestamp.")
                columns[cell.name] = [v for v in versions if v[0] != cell.timestamp]
            elif cell.op == wire.INCREMENT:
                if cell.value is None or cell.value[0] != wire.VT_INTEGER:
                    raise QbxError("QBXParameterInvalid", "An increment takes an integer.")
                base = versions[0][1] if versions else (wire.VT_INTEGER, 0)
                if base[0] != wire.VT_INTEGER:
                    raise QbxError("QBXParameterInvalid", "Only an integer column can be incremented.")
                versions.insert(0, (now, (wire.VT_INTEGER, base[1] + cell.value[1])))
            elif cell.op is None and cell.value is not None:
                timestamp = now if cell.timestamp is None else cell.timestamp
                versions[:] = [v for v in versions if v[0] != timestamp]
                versions.append((timestamp, cell.value))
                versions.sort(key=lambda v: -v[0])
            else:
                raise QbxError("QBXParameterInvalid", "Unsupported cell.")
            if cell.name in columns:
                del columns[cell.name][table.max_versions:]
                if not columns[cell.name]:
                    del columns[cell.name]
        table.rows[slot] = (key, columns)

    def returned(self, table, key, message, corrupt):
        content = message.get("return_content", {})
        if content.get("return_type", 0) == 0:
            return b""
        if content["return_type"] == 1:
            return wire.write_row(wire.Row(key), corrupt)
        stored = table.rows.get(sort_key(key))
        cells = self.read_columns(table, stored[1], {"columns_to_get": content.get("return_column_names", [])}) \
            if stored else []
        return wire.write_row(wire.Row(key, cells), corrupt)

    def write_one(self, table_name, operation, data, condition, message, corrupt):
        table = self.table(table_name)
        key, cells = self.change(table, data, delete=(operation == "DELETE"), auto_increment=(operation == "PUT"))
        self.check_condition(table, condition, key)
        self.apply(table, operation, key, cells)
        return self.returned(table, key, message, corrupt)

    # --- table actions -------------------------------------------------------------------------
    def do_CreateTable(self, message, _corrupt):
        meta = message["table_meta"]
        name = meta["table_name"]
        if not name or not meta.get("primary_key"):
            raise QbxError("QBXParameterInvalid", "A table needs a name and a primary key.")
        if name in self.tables:
            raise QbxError("QBXObjectAlreadyExist", "Requested table already exists.")
        options = {"time_to_live": -1, "max_versions": 1, "deviation_cell_version_in_sec": 86400}
        options.update(message.get("table_options", {}))
        self.tables[name] = Table(meta, options, message["reserved_throughput"]["capacity_unit"],
                                  message.get("index_metas", []))
        return {}

    def do_ListTable(self, _message, _corrupt):
        return {"table_names": sorted(self.tables)}

    def throughput_details(self, table):
        return {"capacity_unit": {"read": table.throughput.get("read", 0), "write": table.throughput.get("write", 0)},
                "last_increase_time": table.last_increase}

    def do_DescribeTable(self, message, _corrupt):
        table = self.table(message["table_name"])
        return {"table_meta": table.meta, "reserved_throughput_details": self.throughput_details(table),
                "table_options": table.options, "table_status": 1, "index_metas": table.index_metas}

    def do_UpdateTable(self, message, _corrupt):
        table = self.table(message["table_name"])
        if "reserved_throughput" in message:
            table.throughput = message["reserved_throughput"]["capacity_unit"]
            table.last_increase = int(time.time())
        table.options.update(message.get("table_options", {}))
        return {"reserved_throughput_details": self.throughput_details(table), "table_options": table.options}

    def do_DeleteTable(self, message, _corrupt):
        self.table(message["table_name"])
        del self.tables[message["table_name"]]
        return {}

    def do_CreateIndex(self, message, _corrupt):
        table = self.table(message["main_table_name"])
        if any(i["name"] == message["index_meta"]["name"] for i in table.index_metas):
            raise QbxError("QBXObjectAlreadyExist", "Requested index already exists.")
        table.index_metas.append(message["index_meta"])
        return {}

    def do_DropIndex(self, message, _corrupt):
        table = self.table(message["main_table_name"])
        kept = [i for i in table.index_metas if i["name"] != message["index_name"]]
        if len(kept) == len(table.index_metas):
            raise QbxError("QBXObjectNotExist", "Requested index does not exist.")
        table.index_metas = kept
        return {}

    def do_ComputeSplitPointsBySize(self, message, _corrupt):
        table = self.table(message["table_name"])
        if message["split_size"] <= 0:
            raise QbxError("QBXParameterInvalid", "split_size must be positive.")
        return {"consumed": consumed(read=1), "schema": table.meta["primary_key"], "split_points": [],
                "locations": []}

    def do_DescribeTableSecret(self, message, _corrupt):
        self.table(message["table_name"])
        return {"table_meta_secret": {"model_type": 3}}

    # --- row actions ---------------------------------------------------------------------------
    def do_GetRow(self, message, corrupt):
        self.check_transaction(message)
        table = self.table(message["table_name"])
        key, _row = self.primary_key(table, message["primary_key"])
        row = self.read_one(table, key, message)
        return {"consumed": consumed(read=1), "row": wire.write_row(row, corrupt) if row else b""}

    def do_PutRow(self, message, corrupt):
        self.check_transaction(message)
        row = self.write_one(message["table_name"], "PUT", message["row"], message["condition"], message, corrupt)
        return {"consumed": consumed(write=1), "row": row}

    def do_UpdateRow(self, message, corrupt):
        self.check_transaction(message)
        row = self.write_one(message["table_name"], "UPDATE", message["row_change"], message["condition"], message,
                             corrupt)
        return {"consumed": consumed(write=1), "row": row}

    def do_DeleteRow(self, message, corrupt):
        self.check_transaction(message)
        row = self.write_one(message["table_name"], "DELETE", message["primary_key"], message["condition"], message,
                             corrupt)
        return {"consumed": consumed(write=1), "row": row}

    def batch(self, action, tables, items, serve):
        """Answers a batch table by table and row by row: `serve(asked, item)` gives the result
        of one row; a row that fails gets is_ok false and its error, and the others go on."""
        fault = self.take_qbx_fault(action, ("row_error",))
        answer = []
        for t, asked in enumerate(tables):
            rows = []
            for r, item in enumerate(asked.get(items, [])):
                try:
                    if fault is not None and t == 0 and r == int(fault.get("row", 0)):
                        raise QbxError(fault.get("code", "QBXServerBusy"), "Injected row failure.")
                    rows.append(dict(serve(asked, item), is_ok=True))
                except QbxError as err:
                    rows.append({"is_ok": False, "error": {"code": err.code, "message": err.message}})
            answer.append({"table_name": asked["table_name"], "rows": rows})
        return {"tables": answer}

    def do_BatchGetRow(self, message, corrupt):
        pending = [corrupt]  # only the first row returned carries an injected checksum fault

        def serve(asked, data):
            table = self.table(asked["table_name"])
            key, _row = self.primary_key(table, data)
            row = self.read_one(table, key, asked)
            if row is None:
                return {"consumed": consumed(read=1), "row": b""}
            encoded = wire.write_row(row, pending[0])
            pending[0] = None
            return {"consumed": consumed(read=1), "row": encoded}

        return self.batch("BatchGetRow", message.get("tables", []), "primary_key", serve)

    def do_BatchWriteRow(self, message, corrupt):
        self.check_transaction(message)
        operations = {1: "PUT", 2: "UPDATE", 3: "DELETE"}

        def serve(asked, change):
            row = self.write_one(asked["table_name"], operations[change["type"]], change["row_change"],
                                 change["condition"], change, corrupt)
            return {"consumed": consumed(write=1), "row": row}

        return self.batch("BatchWriteRow", message.get("tables", []), "rows", serve)

    def do_GetRange(self, message, corrupt):
        self.check_transaction(message)
        table = self.table(message["table_name"])
        start, _ = self.primary_key(table, message["inclusive_start_primary_key"], bounds=True)
        end, _ = self.primary_key(table, message["exclusive_end_primary_key"], bounds=True)
        limit = message.get("limit")
        if limit is not None and limit < 1:
            raise QbxError("QBXParameterInvalid", "limit must be positive.")
        low, high = sort_key(start), sort_key(end)
        forward = message["direction"] == 0
        if forward:
            slots = sorted(s for s in table.rows if low <= s < high)
        else:
            slots = sorted((s for s in table.rows if high < s <= low), reverse=True)
        page = min(self.range_page, limit) if limit is not None else self.range_page
        rows = []
        for slot in slots[:page]:
            row = self.read_one(table, table.rows[slot][0], message)
            if row is not None:
                rows.append(row)
        answer = {"consumed": consumed(read=1), "rows": wire.write_rows(rows, corrupt) if rows else b""}
        if len(slots) > page:
            answer["next_start_primary_key"] = wire.write_row(wire.Row(table.rows[slots[page]][0]))
        return answer

    def do_StartLocalTransaction(self, message, _corrupt):
        table = self.table(message["table_name"])
        self.primary_key(table, message["key"])
        transaction_id = uuid.uuid4().hex
        self.transactions[transaction_id] = message["table_name"]
        return {"transaction_id": transaction_id}

    def end_transaction(self, message):
        if self.transactions.pop(message["transaction_id"], None) is None:
            raise QbxError("QBXObjectNotExist", "Transaction does not exist.")
        return {}

    def do_CommitTransaction(self, message, _corrupt):
        return self.end_transaction(message)

    def do_AbortTransaction(self, message, _corrupt):
        return self.end_transaction(message)


if __name__ == "__main__":
    sys.exit(emulator_base.main(WideTable))
