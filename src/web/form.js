// The form's controls as the program uses them: the page's elements, named
// as the controls are, and the browser's clipboard and window.
mergeInto(LibraryManager.library, {
  // The log is one editable text (contenteditable, plain text only) whose
  // lines lie in blocks of rows, and the blocks in groups, the newest first
  // in each, so that a press touches one small block in one small group. A
  // row goes in as a text node of its own at the top of the newest block: no
  // text the user typed is edited (their undo history points into its text
  // nodes). A full block the user has not edited is then made one text
  // node, which holds its rows in a hundredth of the nodes. The blocks and
  // groups out of view are skipped by content-visibility (zelk4u1.css).
  $memoBlockRows: 100,
  $memoGroupBlocks: 32,
  $memoNewest: {group: null, block: null, blocks: 0, rows: 0, edited: false},
  memoClear__deps: ['$memoNewest', '$memoCaret'],
  memoClear: function () {
    document.getElementById('meReportData').replaceChildren();
    memoNewest.group = memoNewest.block = null;
    memoCaret = null;
  },

  // The line goes in above the rest, the caret at the start of the line
  // below it. At the top the new line comes into view; scrolled down, the
  // view stays on the lines being read. Where the view is comes from its
  // scroll events: reading scrollTop here would lay the log out at every
  // step.
  $memoScrolledFromTop: false,
  memoInsertTop__deps: ['$memoScrolledFromTop', '$memoBlockRows', '$memoGroupBlocks', '$memoNewest',
                        '$memoHasNoText', '$memoJoinRows', '$memoPutCaret', '$memoKeepCaret',
                        '$memoDropPlaceholder', '$memoRefuseStaleRedo', '$memoRowSinceUndo',
                        '$memoOpenLastLine', '$memoCopyAsShown', '$memoTakenPlaceholder'],
  memoInsertTop: function (line) {
    var memo = document.getElementById('meReportData');
    if (!memo.onscroll) {
      memo.onscroll = function () { memoScrolledFromTop = memo.scrollTop > 0; };
      memoKeepCaret(memo);
      memoDropPlaceholder(memo);
      memoRefuseStaleRedo(memo);
      memoOpenLastLine(memo);
      memoCopyAsShown(memo);
    }
    memoRowSinceUndo = true;
    var text = UTF8ToString(line);
    var heightBefore = memoScrolledFromTop ? memo.scrollHeight : 0;
    var newest = memoNewest;
    // Emptied by the user, the log may still hold what the browser keeps an
    // empty line open with (a <br>, in blocks): the row takes its place.
    if (memo.firstChild !== null && memoHasNoText(memo)) {
      memoTakenPlaceholder = memo.firstChild;
      memo.replaceChildren();
      newest.group = newest.block = null;
    }
    var group = memo.firstChild;
    var groupIsNewest = group !== null && group === newest.group;
    var block = groupIsNewest ? group.firstChild : null;
    if (block !== null && block === newest.block && newest.rows < memoBlockRows && block.firstChild) {
      var row = document.createTextNode(text + '\n');
      block.insertBefore(row, block.firstChild);
      ++newest.rows;
      memoPutCaret(memo, row, row.length);
    } else {
      if (newest.block !== null && !newest.edited && memo.contains(newest.block))
        memoJoinRows(newest.block);
      var below = block || group;
      // To a screen reader the log is one text, its blocks and groups no
      // objects of their own (Chromium hands each one laid out on as a
      // section otherwise), and the text breaks its lines where the log
      // does: every row ends with its line break, a block's last too (which
      // opens no line of its own), but for the log's last row.
      var part = function () {
        var div = document.createElement('div');
        div.setAttribute('role', 'none');
        return div;
      };
      newest.edited = false;
      newest.block = part();
      newest.block.textContent = below === null ? text : text + '\n';
      newest.rows = 1;
      if (groupIsNewest && newest.blocks < memoGroupBlocks) {
        group.insertBefore(newest.block, block);
        ++newest.blocks;
      } else {
        newest.group = part();
        newest.group.append(newest.block);
        newest.blocks = 1;
        memo.insertBefore(newest.group, group);
      }
      if (below === null)
        memoPutCaret(memo, newest.block.firstChild, text.length);
      else
        memoPutCaret(memo, below, 0);
    }
    if (memoScrolledFromTop)
      memo.scrollTop += memo.scrollHeight - heightBefore;
  },

  // The block's rows as one text node, the kept caret where it was in them.
  $memoJoinRows__deps: ['$memoCaret'],
  $memoJoinRows: function (block) {
    var offsetIn = function (node, offset) {
      if (node.parentNode !== block)
        return null;
      for (var before = node.previousSibling; before !== null; before = before.previousSibling)
        offset += before.length;
      return offset;
    };
    var start = memoCaret && offsetIn(memoCaret.startContainer, memoCaret.startOffset);
    var end = memoCaret && offsetIn(memoCaret.endContainer, memoCaret.endOffset);
    block.replaceChildren(block.textContent);
    if (start !== null && end !== null) {
      memoCaret.setStart(block.firstChild, start);
      memoCaret.setEnd(block.firstChild, end);
    }
  },

  // Whether node is the last of its line in its block: nothing follows it
  // there but a block.
  $memoEndsBlock: function (node) {
    var next = node.nextSibling;
    return next === null || (next.nodeType === Node.ELEMENT_NODE && next.nodeName !== 'BR');
  },

  // Whether the log shows one empty line alone, as an empty text field does:
  // it holds no character but what the browser keeps that line open with (a
  // <br>, or a line break, that ends its block). Soon known in a log of rows.
  $memoHasNoText__deps: ['$memoEndsBlock'],
  $memoHasNoText: function (memo) {
    var walker = document.createTreeWalker(memo, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
    var placeholders = 0;
    for (var node; (node = walker.nextNode()) !== null;) {
      var isText = node.nodeType === Node.TEXT_NODE;
      if ((isText && node.length === 0) || !(isText || node.nodeName === 'BR'))
        continue;
      if (!memoEndsBlock(node) || (isText && node.data !== '\n') || ++placeholders > 1)
        return false;
    }
    return true;
  },

  // Where the caret is when the log next takes the focus from the keyboard
  // or a script, as a text control keeps its selection while it has no
  // focus: where the user left it, or where the last row put it. The
  // document has one selection, and setting it in the log would take the
  // focus there, so while the log has no focus the caret is kept here, as a
  // range that follows the log's changes. A click puts the caret where it
  // points, after the focus has come.
  $memoCaret: null,
  $memoPointed: false,
  $memoPutCaret__deps: ['$memoCaret'],
  $memoPutCaret: function (memo, node, offset) {
    // One range, moved: the document updates every live range at each change.
    memoCaret = memoCaret || document.createRange();
    memoCaret.setStart(node, offset);
    memoCaret.collapse(true);
    if (document.activeElement === memo)
      getSelection().setBaseAndExtent(node, offset, node, offset);
  },
  // A selection made backwards (Shift+Left) comes back backwards: its anchor
  // at the range's end.
  $memoCaretBackward: false,
  // An edit that reaches into the newest block keeps its rows' nodes.
  $memoEditing__deps: ['$memoNewest'],
  $memoEditing: function (ranges) {
    var block = memoNewest.block;
    ranges.forEach(function (range) {
      var reaches = document.createRange();
      reaches.setStart(range.startContainer, range.startOffset);
      reaches.setEnd(range.endContainer, range.endOffset);
      if (block !== null && reaches.intersectsNode(block))
        memoNewest.edited = true;
    });
  },
  $memoKeepCaret__deps: ['$memoCaret', '$memoPointed', '$memoCaretBackward', '$memoEditing'],
  $memoKeepCaret: function (memo) {
    memo.addEventListener('beforeinput', function (event) {
      var ranges = event.getTargetRanges();
      memoEditing(ranges.length > 0 || getSelection().rangeCount === 0 ? ranges : [getSelection().getRangeAt(0)]);
    });
    memo.addEventListener('pointerdown', function () { memoPointed = true; });
    memo.addEventListener('focus', function () {
      if (!memoPointed && memoCaret !== null && memo.contains(memoCaret.startContainer)) {
        if (memoCaretBackward && !memoCaret.collapsed)
          getSelection().setBaseAndExtent(memoCaret.endContainer, memoCaret.endOffset,
                                          memoCaret.startContainer, memoCaret.startOffset);
        else
          getSelection().setBaseAndExtent(memoCaret.startContainer, memoCaret.startOffset,
                                          memoCaret.endContainer, memoCaret.endOffset);
      }
      memoPointed = false;
    });
    memo.addEventListener('blur', function () {
      var selection = getSelection();
      if (selection.rangeCount > 0 && memo.contains(selection.anchorNode)) {
        var range = selection.getRangeAt(0);
        memoCaret = memoCaret || document.createRange();
        memoCaret.setStart(range.startContainer, range.startOffset);
        memoCaret.setEnd(range.endContainer, range.endOffset);
        memoCaretBackward = selection.anchorNode !== range.startContainer
          || selection.anchorOffset !== range.startOffset;
      }
      memoPointed = false;
    });
  },

  // Text put in place of a selection that runs from a block into text
  // outside the blocks (where an edit unwrapped them) comes, in Chromium,
  // after the <br> it keeps the emptied block's line open with: an empty
  // line above the new text, which a text field does not have. A line break
  // the user types or pastes is a "\n" in this log (plain text only), so a
  // <br> before text at the start of its block is that placeholder.
  // Redoing that edit brings the <br> back, so every edit is looked at; only
  // the caret's block, so that an edit costs the same in a long log. Typed
  // text Chromium leaves with the caret one character short of its end, as
  // if the <br> were one of its characters: the caret goes after it. Text
  // pasted into the emptied log (the <br> alone) it leaves with the caret
  // before the text, where it was: that caret goes after it too.
  $memoDropPlaceholder__deps: ['$memoEmptiedTwice'],
  $memoDropPlaceholder: function (memo) {
    var inserted = null, caretBefore = null;
    memo.addEventListener('beforeinput', function (event) {
      var typed = event.inputType === 'insertText' || event.inputType === 'insertFromPaste';
      var data = event.data === null && event.dataTransfer ? event.dataTransfer.getData('text/plain') : event.data;
      inserted = typed && data ? data.replace(/\r\n?/g, '\n') : null;
      var selection = getSelection();
      caretBefore = selection.isCollapsed ? [selection.focusNode, selection.focusOffset] : null;
    });
    memo.addEventListener('input', function () {
      var selection = getSelection();
      var caret = selection.focusNode;
      if (caret === null || !memo.contains(caret))
        return;
      var after = caret.childNodes[selection.focusOffset];
      if (inserted && selection.isCollapsed && caretBefore !== null && caretBefore[0] === caret
          && caretBefore[1] === selection.focusOffset && after !== undefined
          && after.nodeType === Node.TEXT_NODE && after.data.startsWith(inserted)) {
        selection.collapse(after, inserted.length);
        return;
      }
      var block = caret.nodeType === Node.ELEMENT_NODE ? caret : caret.parentNode;
      var first = block.firstChild;
      if (memoEmptiedTwice(memo, block)) {
        first.remove();
        selection.collapse(block, 0);
        return;
      }
      if (first === null || first.nodeName !== 'BR' || first.nextSibling === null
          || first.nextSibling.nodeType !== Node.TEXT_NODE)
        return;
      first.remove();
      var text = block.firstChild;
      if (inserted && text.nodeType === Node.TEXT_NODE && text.data.startsWith(inserted))
        selection.collapse(text, inserted.length);
    });
  },

  // Whether the log is the caret's block alone, holding two <br>s: what
  // Chromium leaves where every line is deleted from the last, empty one
  // (Backspace over all the log), one empty line too many for the emptied
  // log a text field shows. Its user's line breaks are "\n"s, so one <br>
  // is surplus. Looked at from the block up, the same in a long log.
  $memoEmptiedTwice: function (memo, block) {
    var first = block.firstChild;
    if (first === null || first.nodeName !== 'BR' || first.nextSibling === null
        || first.nextSibling.nodeName !== 'BR' || first.nextSibling.nextSibling !== null)
      return false;
    for (var node = block; node !== memo; node = node.parentNode)
      if (node.previousSibling !== null || node.nextSibling !== null)
        return false;
    return true;
  },

  // A line break that ends its block opens no line the browser shows: there
  // the browser keeps an empty last line open with a second "\n" or a <br>.
  // Chromium, deleting from a line's start to the end of the log, where the
  // deletion reaches past the line break's block, leaves the line break last
  // and the caret at the end of the line above: the empty line a text field
  // keeps has gone. A <br> shows it again, and the caret goes on it.
  $memoOpenLastLine__deps: ['$memoEndsBlock'],
  $memoOpenLastLine: function (memo) {
    var lineStart = null;
    memo.addEventListener('beforeinput', function (event) {
      var ranges = event.getTargetRanges();
      var range = ranges.length > 0 ? ranges[0] : getSelection().rangeCount > 0 ? getSelection().getRangeAt(0) : null;
      var node = range && range.startContainer, offset = range && range.startOffset;
      // The start of a text node, where the one before it ends: its end,
      // which the deletion leaves.
      if (offset === 0 && node.previousSibling !== null && node.previousSibling.nodeType === Node.TEXT_NODE) {
        node = node.previousSibling;
        offset = node.length;
      }
      lineStart = event.inputType.startsWith('delete') && range !== null && !range.collapsed
        && node.nodeType === Node.TEXT_NODE && node.data[offset - 1] === '\n' ? [node, offset] : null;
    });
    memo.addEventListener('input', function () {
      if (lineStart === null)
        return;
      var node = lineStart[0], offset = lineStart[1];
      if (memo.contains(node) && node.length === offset && memoEndsBlock(node)) {
        node.after(document.createElement('br'));
        getSelection().collapse(node, offset);
      }
    });
  },

  // Copy and cut give the selection's text as the log shows it (its reading
  // by memoShownText), as plain text alone, as a text field's do. The
  // browser's own may differ: Chromium's, from the end of a block to text
  // outside the blocks, lacks the line break between them. A cut is left to
  // the browser where its text is the same; else the page's cut deletes the
  // selection as the browser's own delete does, one step for undo.
  $memoCopyAsShown__deps: ['$memoShownText', '$memoEditing'],
  $memoCopyAsShown: function (memo) {
    var copied = function (event) {
      var selection = getSelection();
      if (selection.rangeCount === 0 || selection.isCollapsed)
        return;
      var range = selection.getRangeAt(0);
      var shown = memoShownText(memo, range);
      if (shown === null || (event.type === 'cut' && shown === selection.toString()))
        return;
      event.clipboardData.setData('text/plain', shown);
      event.preventDefault();
      if (event.type === 'cut') {
        memoEditing([range]);
        document.execCommand('delete');
      }
    };
    memo.addEventListener('copy', copied);
    memo.addEventListener('cut', copied);
  },

  // The text between range's ends as the log shows its lines: a line break
  // where a block ends a line and another follows; none for a line break
  // (a "\n" or a <br>) that ends its line before a block or the block's
  // end, which opens no line; null where an end lies outside the log.
  $memoShownText__deps: ['$memoEndsBlock'],
  $memoShownText: function (memo, range) {
    var text = '', lined = false, blockEnded = false, from = null, to = null;
    var at = function () { return text.length + (blockEnded && lined ? 1 : 0); };
    var mark = function (node, offset, position) {
      if (node === range.startContainer && offset === range.startOffset)
        from = position;
      if (node === range.endContainer && offset === range.endOffset)
        to = position;
    };
    var put = function (characters) {
      if (blockEnded && lined)
        text += '\n';
      blockEnded = false;
      lined = true;
      text += characters;
    };
    var visit = function (node) {
      if (to !== null)
        return;
      if (node.nodeType === Node.TEXT_NODE) {
        var start = at();
        if (node.length > 0)
          put(memoEndsBlock(node) && node.data.endsWith('\n') ? node.data.slice(0, -1) : node.data);
        if (node === range.startContainer)
          from = Math.min(start + range.startOffset, text.length);
        if (node === range.endContainer)
          to = Math.min(start + range.endOffset, text.length);
        return;
      }
      if (node.nodeName === 'BR')
        return put(memoEndsBlock(node) ? '' : '\n');
      if (node !== memo && lined)
        blockEnded = true;
      var offset = 0;
      for (var child = node.firstChild; child !== null; child = child.nextSibling)
        mark(node, offset++, at()), visit(child);
      mark(node, offset, at());
      if (node !== memo)
        blockEnded = true;
    };
    visit(memo);
    return from === null || to === null ? null : text.slice(from, to);
  },

  // A redo after a row came would put the undone edit back at places the
  // row has moved, over the rows (Chromium); a text field forgets its redo
  // at each row, and so does the log.
  // Undo and redo that come back to the log the user emptied, with rows
  // written into it since, bring back (Chromium) the <br> it was kept open
  // with, which the first row took the place of: an empty line below the
  // rows, where a text field written to when empty has none. It goes again.
  $memoRowSinceUndo: false,
  $memoTakenPlaceholder: null,
  $memoRefuseStaleRedo__deps: ['$memoRowSinceUndo', '$memoTakenPlaceholder'],
  $memoRefuseStaleRedo: function (memo) {
    memo.addEventListener('beforeinput', function (event) {
      if (event.inputType === 'historyRedo' && memoRowSinceUndo)
        event.preventDefault();
      else if (event.inputType === 'historyUndo')
        memoRowSinceUndo = false;
    });
    memo.addEventListener('input', function (event) {
      if (event.inputType.startsWith('history') && memoTakenPlaceholder !== null
          && memoTakenPlaceholder.parentNode === memo && memoTakenPlaceholder.nodeName === 'BR') {
        memoTakenPlaceholder.remove();
        // The caret that was on its line goes to the end of the line above.
        var selection = getSelection(), last = memo.lastChild;
        while (last !== null && last.lastChild !== null)
          last = last.lastChild;
        if (selection.focusNode === memo && selection.focusOffset === memo.childNodes.length
            && last !== null && last.nodeType === Node.TEXT_NODE)
          selection.collapse(last, last.length);
      }
    });
  },

  memoScrollToTop: function () {
    document.getElementById('meReportData').scrollTop = 0;
  },

  // A screen reader speaks the live region's new text once it has said what
  // it is saying.
  spokenSetText: function (text) {
    document.getElementById('laYearSpoken').textContent = UTF8ToString(text);
  },

  headingSetText: function (text) {
    document.getElementById('laMemoColHeadings').textContent = UTF8ToString(text);
  },

  // Replaces whatever the clipboard held with the text alone. Where the page
  // is not in a secure context (a plain http server) the Clipboard API is
  // missing, and the browser's copy command carries the text instead. A
  // clipboard that refuses keeps what it had.
  clipboardSetText: function (text) {
    var address = UTF8ToString(text);
    if (navigator.clipboard) {
      navigator.clipboard.writeText(address).catch(function () {});
      return;
    }
    document.addEventListener('copy', function (event) {
      event.clipboardData.setData('text/plain', address);
      event.preventDefault();
    }, {once: true});
    document.execCommand('copy');
  },

  // Once the user has stepped a year or typed in the log, leaving the page
  // (a reload, back, closing the tab) asks the browser's own question first.
  $leavingAsks: function (event) {
    event.preventDefault();
    event.returnValue = '';
  },
  formAskBeforeLeavingOnceChanged__deps: ['$leavingAsks'],
  formAskBeforeLeavingOnceChanged: function () {
    function changed() { window.addEventListener('beforeunload', leavingAsks); }
    document.getElementById('buDoYear').addEventListener('click', changed, {once: true});
    document.getElementById('zelk4f1').addEventListener('input', changed, {once: true});
  },

  // Quit, the user's own choice, asks nothing. A browser closes a page that
  // a script opened, and a tab whose history is this page alone (a file
  // opened by a double-click, a link opened in a new tab). Any other page
  // ends the run itself: the controls stop, and it says how to start again.
  formClose__deps: ['$leavingAsks'],
  formClose: function () {
    window.removeEventListener('beforeunload', leavingAsks);
    window.close();
    if (window.closed)
      return;
    var form = document.getElementById('zelk4f1');
    form.querySelectorAll('button').forEach(function (button) { button.disabled = true; });
    document.getElementById('meReportData').contentEditable = 'false';
    form.inert = true;
    var ended = document.getElementById('ended');
    ended.hidden = false;
    ended.focus();
  },
});
