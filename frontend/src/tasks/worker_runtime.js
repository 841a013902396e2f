// Runs first in a task's sandboxed frame, as a script element of its own
// before the task's scripts. The frame has an opaque origin: it reaches
// nothing of the interface, and the runner reaches nothing of it. So this
// script waits for the runner's start message, which carries the task's data,
// finds the script's `main`, and hands it the worker arguments whose methods
// travel as messages between this frame's window and the runner's (window
// messages: a message port costs about twenty times as much per message in
// WebKit, and a task sends one or more for every file). Only messages whose
// source is the runner's window are read. The task's `result` and `counter`
// live here while the task runs; copies go to the runner with progress
// reports and, in full, when `main` settles.
//
// Messages to the runner:
//   {type: "started"}                         main was found and is called
//   {type: "missing"}                         main is not there (yet)
//   {type: "invoke", id, command, params}     a back-end call on the task's route
//   {type: "walk", id, command, params}       a read of walk_path ("path.read", "file.info.basic")
//   {type: "progress", value, message, sync}
//   {type: "rows", from, rows}                the result's rows from index `from` on
//   {type: "done", sync} | {type: "failed", error, sync}
// From the runner: {type: "look"}: look for main again (the runner keeps the
// time between looks: timers of a hidden frame may be slowed down);
// {type: "reply", id, ok, value} or {type: "reply", id, ok: false, error, error_is_text}.
// `params` is the JSON text of the script's parameters (absent when it gave none).
// `sync` is {counter, result, rows_from, rows}: the result without its rows, and
// its rows from index rows_from on (rows_from -1: the result has no list of rows).
// Before "done" or "failed" every row goes again in "rows" messages.
(function () {
  "use strict";
  var frame = window;
  var runner_window = frame.parent;
  var has_own = Object.prototype.hasOwnProperty;
  var started = false;
  var PROGRESS_INTERVAL_MS = 16;
  var ROWS_PER_MESSAGE = 1000;

  function reason_text(reason) {
    try {
      if (reason !== null && typeof reason === "object" && "message" in reason && typeof reason.message === "string") {
        return reason.message;
      }
      return String(reason);
    } catch (e) {
      return "unreadable error";
    }
  }

  // ---- texts: the interface's translate with the key taken whole ----

  function own(object, key) {
    if (object === null || typeof object !== "object") return undefined;
    return has_own.call(object, key) ? object[key] : undefined;
  }

  function is_empty(value) {
    return value === undefined || value === null || value === "";
  }

  function lookup(object, key) {
    if (object === undefined || object === null || key === "") return "";
    if (typeof key !== "string") {
      console.error("key_path is not string", key);
      return "";
    }
    var value = own(object, key);
    return is_empty(value) ? "" : value;
  }

  function translate(translation, key, args) {
    if (!translation || !key) return "";
    var text = lookup(translation, key);
    if (is_empty(text)) text = lookup(own(translation, "raw"), key);
    if (is_empty(text)) text = key;
    if (typeof text !== "string") return "";
    if (!Array.isArray(args)) return text;
    return text.replace(/\{(\d+)\}/g, function (whole, index) {
      var i = Number(index);
      return i < args.length ? String(args[i]) : whole;
    });
  }

  // ---- walk_path ----

  // Lexical "." and ".." handling; enough to follow a link's target text.
  function normalise_path(path) {
    var absolute = path.charAt(0) === "/";
    var parts = [];
    var pieces = path.split("/");
    for (var i = 0; i < pieces.length; i++) {
      var piece = pieces[i];
      if (piece === "" || piece === ".") continue;
      if (piece === "..") {
        if (parts.length > 0 && parts[parts.length - 1] !== "..") parts.pop();
        else if (!absolute) parts.push("..");
        continue;
      }
      parts.push(piece);
    }
    return (absolute ? "/" : "") + parts.join("/");
  }

  function parent_of(path) {
    var normal = normalise_path(path);
    var cut = normal.lastIndexOf("/");
    if (cut <= 0) return normal.charAt(0) === "/" ? "/" : ".";
    return normal.slice(0, cut);
  }

  function name_of(path) {
    var normal = normalise_path(path);
    return normal.slice(normal.lastIndexOf("/") + 1);
  }

  function is_same_or_inside(path, folder) {
    if (path === folder) return true;
    var prefix = folder.charAt(folder.length - 1) === "/" ? folder : folder + "/";
    return path.indexOf(prefix) === 0;
  }

  // Where a folder really is, as far as its link target tells: null when it
  // is a link back into the folder it is reached from, or when links nest
  // deeper than the system itself would follow.
  async function folder_identity(read, path, parent_identity, links_followed) {
    var own_identity =
      parent_identity === null ? normalise_path(path) : normalise_path(parent_identity + "/" + name_of(path));
    var info = null;
    try {
      var answer = await read("file.info.basic", { input_file: path });
      info = answer ? answer.content : null;
    } catch (e) {
      return { identity: own_identity, links: links_followed };
    }
    if (!info || info.PathType !== "SYMLINK" || typeof info.LinkTarget !== "string") {
      return { identity: own_identity, links: links_followed };
    }
    var base = parent_identity !== null ? parent_identity : parent_of(path);
    var target = normalise_path(info.LinkTarget.charAt(0) === "/" ? info.LinkTarget : base + "/" + info.LinkTarget);
    if (parent_identity !== null && is_same_or_inside(parent_identity, target)) return null;
    if (parent_identity === null && is_same_or_inside(normalise_path(path), target)) return null;
    if (links_followed + 1 > 40) return null;
    return { identity: target, links: links_followed + 1 };
  }

  // Paths in the order people count them ("photo-2" before "photo-10"), as
  // the selection shows them; texts the collator holds equal keep the order
  // of their code units.
  var collator = new Intl.Collator(undefined, { numeric: true });
  function natural_order(paths) {
    return paths.map(String).sort(function (a, b) {
      return collator.compare(a, b) || (a < b ? -1 : a > b ? 1 : 0);
    });
  }

  // `record(task_id)` answers {counter, result} of the task, or nothing.
  async function walk_path(read, record, task_id, input_paths, depth, fn) {
    if (!task_id) throw new Error("Missing task id for walk_path");
    if (!Array.isArray(input_paths) || input_paths.length === 0) throw new Error("Missing input paths for walk_path");
    if (typeof fn !== "function") throw new Error("Missing process function for walk_path");
    var limit = typeof depth !== "number" || Number.isNaN(depth) || depth < 0 ? -1 : depth;

    if (limit === 0) return fn(input_paths);

    var task = record(task_id);
    if (!task) throw new Error("No task " + task_id + " for walk_path");
    var walk = task.counter.walk;
    var result = task.result;

    var roots = natural_order(input_paths);
    if (limit === 1) {
      walk.path_total = roots.length;
      walk.path_index += 1;
      for (var i = 0; i < roots.length; i++) await fn(roots[i]);
      return undefined;
    }

    function add_row(status, src_path, message) {
      if (!Array.isArray(result.path_results)) result.path_results = [];
      result.path_results.push({ status: status, src_path: src_path, dest_paths: [], output: null, message: message });
    }
    function count(key) {
      if (result.counter) result.counter[key] += 1;
    }

    // Iterative, so a deep tree cannot exhaust the stack; a folder's entries
    // are handled in natural order.
    async function walk_root(root) {
      var stack = [{ path: root, level: 1, parent_identity: null, links: 0 }];
      while (stack.length > 0) {
        var item = stack.pop();
        walk.path_index += 1;
        if (limit !== -1 && item.level > limit) continue;
        var answer = await read("path.read", { path: item.path, list_sub_paths: true });
        var info = (answer && answer.content) || {};
        if (!info.is_exists) {
          count("path_not_exist");
          add_row("ignored", item.path, "Path does not exist");
          continue;
        }
        if (info.is_dir) {
          var subs = Array.isArray(info.sub_paths) ? natural_order(info.sub_paths) : [];
          // Entries beyond the limit are only counted, so their links need no look.
          var only_counted = limit !== -1 && item.level + 1 > limit;
          var entered = only_counted
            ? { identity: "", links: item.links }
            : await folder_identity(read, item.path, item.parent_identity, item.links);
          if (entered === null) continue;
          walk.path_total += subs.length;
          for (var j = subs.length - 1; j >= 0; j--) {
            stack.push({
              path: String(subs[j]),
              level: item.level + 1,
              parent_identity: entered.identity,
              links: entered.links,
            });
          }
          continue;
        }
        if (info.is_file) await fn(item.path);
      }
    }

    walk.path_total = roots.length;
    for (var k = 0; k < roots.length; k++) {
      var root = roots[k];
      try {
        await walk_root(root);
      } catch (error) {
        count("file_error");
        add_row("error", root, reason_text(error));
      }
    }
    return undefined;
  }

  // ---- the task ----

  // What the runner sends after its start message goes to the running task.
  var on_runner_message = null;

  function run(start) {
    var task_id = start.task_id;
    var counter = start.counter;
    var result = start.result;
    var waiting = new Map();
    var next_id = 1;
    var settled = false;
    var sent_rows = null;
    var sent_count = 0;

    // Data that cannot be cloned (functions, say) travels as its JSON form.
    function post(message) {
      try {
        runner_window.postMessage(message, "*");
      } catch (e) {
        runner_window.postMessage(JSON.parse(JSON.stringify(message)), "*");
      }
    }

    // Rows already sent go again only when the list was replaced or shortened.
    function snapshot(full) {
      var rows =
        result !== null && typeof result === "object" && Array.isArray(result.path_results)
          ? result.path_results
          : null;
      var head = {};
      if (result !== null && typeof result === "object") {
        var keys = Object.keys(result);
        for (var i = 0; i < keys.length; i++)
          if (!(rows && keys[i] === "path_results")) head[keys[i]] = result[keys[i]];
      }
      var from = -1;
      if (rows) from = full || rows !== sent_rows || rows.length < sent_count ? 0 : sent_count;
      sent_rows = rows;
      sent_count = rows ? rows.length : 0;
      return { counter: counter, result: head, rows_from: from, rows: rows ? rows.slice(from) : [] };
    }

    // A script may report for every file: the runner gets at most one report
    // per PROGRESS_INTERVAL_MS, the latest one, and a report held back goes
    // when the interval is over.
    var last_report = -Infinity;
    var held = null;
    var held_timer = null;
    function send_progress(value, message) {
      last_report = Date.now();
      held = null;
      post({ type: "progress", value: value, message: message, sync: snapshot(false) });
    }
    function report_progress(value, message) {
      if (settled) return;
      var wait = last_report + PROGRESS_INTERVAL_MS - Date.now();
      if (wait <= 0) {
        send_progress(value, message);
        return;
      }
      held = { value: value, message: message };
      if (held_timer !== null) return;
      held_timer = setTimeout(function () {
        held_timer = null;
        if (held && !settled) send_progress(held.value, held.message);
      }, wait);
    }

    function request(type, command, params) {
      var params_text;
      try {
        params_text = params === undefined ? undefined : JSON.stringify(params);
      } catch (error) {
        return Promise.reject(error);
      }
      return new Promise(function (resolve, reject) {
        var id = next_id++;
        waiting.set(id, { resolve: resolve, reject: reject });
        try {
          runner_window.postMessage({ type: type, id: id, command: command, params: params_text }, "*");
        } catch (error) {
          waiting.delete(id);
          reject(error);
        }
      });
    }

    on_runner_message = function (reply) {
      if (reply === null || typeof reply !== "object") return;
      if (reply.type === "look") {
        look();
        return;
      }
      if (reply.type !== "reply") return;
      var waiter = waiting.get(reply.id);
      if (!waiter) return;
      waiting.delete(reply.id);
      if (reply.ok) waiter.resolve(reply.value);
      else waiter.reject(reply.error_is_text ? String(reply.error) : new Error(String(reply.error)));
    };

    var read = function (command, params) {
      return request("walk", command, params);
    };
    var record = function (id) {
      return id === task_id ? { counter: counter, result: result } : undefined;
    };

    var methods = {
      invoke: function (command, params) {
        return request("invoke", command, params);
      },
      get_language: function () {
        return start.language;
      },
      translate: function (key, args) {
        return translate(start.translation, key, args === undefined ? [] : args);
      },
      progress: function (value, message) {
        report_progress(value, message);
        return Promise.resolve();
      },
      walk_path: function (id, input_paths, depth, fn) {
        return walk_path(read, record, id, input_paths, depth, fn);
      },
    };

    // At the end every row goes again, as the runner may hold rows the script
    // changed after sending them; in parts of ROWS_PER_MESSAGE, so that the
    // page draws frames between them even for tens of thousands of rows.
    function send_all_rows() {
      var rows = result !== null && typeof result === "object" ? result.path_results : null;
      if (!Array.isArray(rows)) return;
      var at = 0;
      do {
        post({ type: "rows", from: at, rows: rows.slice(at, at + ROWS_PER_MESSAGE) });
        at += ROWS_PER_MESSAGE;
      } while (at < rows.length);
      sent_rows = rows;
      sent_count = rows.length;
    }

    function settle(ok, error) {
      if (settled) return;
      // The last report the script made reaches the runner before the end.
      if (held) send_progress(held.value, held.message);
      settled = true;
      send_all_rows();
      if (ok) post({ type: "done", sync: snapshot(false) });
      else post({ type: "failed", error: reason_text(error), sync: snapshot(false) });
    }

    function call_main(main) {
      post({ type: "started" });
      var args = {
        action: start.action,
        task: { task_id: task_id, methods: methods, counter: counter, result: result, matches: start.matches },
      };
      var returned;
      try {
        returned = main(args);
      } catch (error) {
        settle(false, error);
        return;
      }
      // Without a promise nothing would ever end the task.
      if (returned === null || typeof returned !== "object" || typeof returned.then !== "function") {
        settle(false, "main did not return a promise");
        return;
      }
      try {
        returned.then(
          function () {
            settle(true);
          },
          function (error) {
            settle(false, error);
          },
        );
      } catch (error) {
        settle(false, error);
      }
    }

    // Looks now, at the runner's start, and again at each of its "look"s.
    var main_called = false;
    function look() {
      if (main_called) return;
      var main;
      try {
        main = frame.task_function_main;
      } catch (e) {
        main = undefined;
      }
      if (typeof main !== "function") {
        post({ type: "missing" });
        return;
      }
      main_called = true;
      call_main(main);
    }
    look();
  }

  // Only the runner, which holds this frame, starts it, and only once; its
  // later messages go to the task. The runner posts with the target "*" (this
  // frame's origin is opaque) to this frame's window alone.
  frame.addEventListener("message", function (event) {
    if (event.source !== runner_window) return;
    var data = event.data;
    if (started) {
      if (on_runner_message) on_runner_message(data);
      return;
    }
    if (data === null || typeof data !== "object" || data.type !== "bw-task-start") return;
    started = true;
    run(data);
  });
})();
