// The page around the emulated PC: the picture on a canvas, the text screen, the controls.
// The web backend (platform/web/web.cpp) calls VelorinPage; the controls call the backend's
// exported procedures. With ?static in the query the page draws one still picture on each
// animation frame instead, and runs no program: the measure of the page's own cost. With
// ?look=crt the picture looks as the window's --look=crt draws it.
'use strict';

const VelorinPage = (() => {
  const Width = 320, Height = 200, Columns = 80, Rows = 25;
  const NumLockBit = 0x20, ScrollLockBit = 0x10;
  const query = new URLSearchParams(location.search);
  const element = (id) => document.getElementById(id);
  const stage = element('stage'), view = element('picture'), text = element('text');
  const viewContext = view.getContext('2d', { alpha: false });
  // The frame at its own size; the view shows it prescaled by whole multiples.
  const source = document.createElement('canvas');
  source.width = Width;
  source.height = Height;
  const sourceContext = source.getContext('2d', { alpha: false, willReadFrequently: true });
  const image = sourceContext.createImageData(Width, Height);
  // The CRT look, as the window's scaler has it (platform/window/picture_scaler.h): each row as
  // the VGA's two scan lines, the second in the gap, darker; every third column's red, the
  // next one's green, the one after's blue a little brighter. The canvas multiplies the
  // picture by a pattern of at most 1 and adds Boost of it back, which clips as the scaler does.
  const crt = query.get('look') === 'crt';
  const LitGain = 1.15, GapGain = 0.85, MaskOn = 1.06, MaskOff = 0.97;
  const Boost = LitGain * MaskOn - 1;
  let crtPattern = null;
  // What the tests and tools/measure-web read.
  const state = {
    program: null, anyKeyEnds: false, exitCode: null, fellBehind: 0, failure: null, presents: 0, capturesDropped: 0,
  };
  // The programs' facts, as the backend hands them over before anything runs: one object per
  // program (name, summary, details, argument, argumentChooses, anyKeyEnds).
  let facts = [];
  const factsOf = (name) => facts.find((program) => program.name === name);
  // The warm design is for the programs that take an argument.
  function takesDesign(name) {
    const program = factsOf(name);
    return program !== undefined && program.argument !== null;
  }

  // Sharp scaling, as the window does it: the largest 4:3 rectangle that fits, the frame
  // enlarged by whole multiples with hard edges, then smoothly the small rest of the way.
  function layOut() {
    const ratio = window.devicePixelRatio || 1;
    const outWidth = Math.floor(stage.clientWidth * ratio), outHeight = Math.floor(stage.clientHeight * ratio);
    let width = outWidth, height = Math.floor(outWidth * 3 / 4);
    if (height > outHeight) {
      height = outHeight;
      width = Math.floor(outHeight * 4 / 3);
    }
    // The CRT look needs two canvas rows a row for its lines and three columns a column for the
    // mask's triads; the browser shrinks a larger canvas smoothly.
    const least = crt ? [3, 2] : [1, 1];
    const across = Math.max(least[0], Math.floor(width / Width)), down = Math.max(least[1], Math.floor(height / Height));
    if (view.width !== across * Width || view.height !== down * Height) {
      view.width = across * Width;
      view.height = down * Height;
      draw();
    }
    view.style.width = width / ratio + 'px';
    view.style.height = height / ratio + 'px';
    view.style.left = (outWidth - width) / 2 / ratio + 'px';
    view.style.top = (outHeight - height) / 2 / ratio + 'px';
    // The text screen in the same rectangle: 25 rows of 80 columns of a monospace font, whose
    // width is measured, so that a narrow screen (a phone's 320 px) shows all 80 columns.
    const rowHeight = height / ratio / Rows;
    const fontSize = Math.min(width / ratio / columnsPerFontPixel(), rowHeight / 1.15);
    text.style.fontSize = (Math.floor(fontSize * 100) / 100) + 'px';
    text.style.lineHeight = rowHeight.toFixed(2) + 'px';
    for (const property of ['left', 'top', 'width', 'height'])
      text.style[property] = view.style[property];
  }

  // The width of the text screen's 80 columns per pixel of its font's size, as the browser lays it out.
  let columnsWidth = 0;
  function columnsPerFontPixel() {
    if (!columnsWidth) {
      const probe = document.createElement('span');
      probe.style.cssText = 'position: absolute; visibility: hidden; white-space: pre; font-size: 100px';
      probe.style.fontFamily = getComputedStyle(text).fontFamily;
      probe.textContent = '0'.repeat(Columns);
      document.body.append(probe);
      columnsWidth = probe.getBoundingClientRect().width / 100;
      probe.remove();
    }
    return columnsWidth || Columns * 0.6;
  }

  // The pattern of one row (down canvas rows, its lines equally tall, a row that straddles the
  // two shared between them) by one triad.
  function makeCrtPattern(down) {
    const tile = document.createElement('canvas');
    tile.width = 3;
    tile.height = down;
    const context = tile.getContext('2d');
    const pixels = context.createImageData(3, down);
    for (let y = 0; y < down; ++y) {
      const lit = Math.max(0, Math.min(1, down / 2 - y));
      const gain = lit * LitGain + (1 - lit) * GapGain;
      for (let x = 0; x < 3; ++x)
        for (let channel = 0; channel < 3; ++channel) {
          const weight = gain * (channel === x ? MaskOn : MaskOff) - Boost;
          pixels.data[(y * 3 + x) * 4 + channel] = Math.round(255 * weight);
        }
      for (let x = 0; x < 3; ++x)
        pixels.data[(y * 3 + x) * 4 + 3] = 255;
    }
    context.putImageData(pixels, 0, 0);
    return viewContext.createPattern(tile, 'repeat');
  }

  function draw() {
    viewContext.imageSmoothingEnabled = false;
    viewContext.drawImage(source, 0, 0, view.width, view.height);
    if (!crt)
      return;
    const down = view.height / Height;
    if (!crtPattern || crtPattern.down !== down)
      crtPattern = { down, fill: makeCrtPattern(down) };
    viewContext.globalCompositeOperation = 'multiply';
    viewContext.fillStyle = crtPattern.fill;
    viewContext.fillRect(0, 0, view.width, view.height);
    viewContext.globalCompositeOperation = 'lighter';
    viewContext.globalAlpha = Boost;
    viewContext.drawImage(source, 0, 0, view.width, view.height);
    viewContext.globalAlpha = 1;
    viewContext.globalCompositeOperation = 'source-over';
  }

  function putFrame(rgba) {
    ++state.presents;
    image.data.set(rgba);
    sourceContext.putImageData(image, 0, 0);
    draw();
  }

  // The PC's text screen, fed the console's bytes: characters, line ends and the ANSI codes
  // the console makes of DOS's attributes.
  const screen = { cells: [], row: 0, column: 0, attribute: 0x07, pending: '' };
  const AnsiToDos = [0, 4, 2, 6, 1, 5, 3, 7];

  function clearScreen() {
    screen.cells = Array.from({ length: Rows }, () => Array.from({ length: Columns }, () => [' ', 0x07]));
    screen.row = 0;
    screen.column = 0;
  }

  function newLine() {
    screen.column = 0;
    if (++screen.row === Rows) {
      screen.cells.shift();
      screen.cells.push(Array.from({ length: Columns }, () => [' ', screen.attribute]));
      screen.row = Rows - 1;
    }
  }

  function selectGraphicRendition(parameters) {
    for (const value of parameters.split(';').map(Number)) {
      let foreground = screen.attribute & 0x0F, background = screen.attribute >> 4;
      if (value === 0) { foreground = 7; background = 0; }
      else if (value === 39) foreground = 7;
      else if (value === 49) background = 0;
      else if (value >= 30 && value <= 37) foreground = AnsiToDos[value - 30];
      else if (value >= 90 && value <= 97) foreground = 8 + AnsiToDos[value - 90];
      else if (value >= 40 && value <= 47) background = AnsiToDos[value - 40];
      screen.attribute = (background << 4) | foreground;
    }
  }

  function takeConsole(bytes) {
    let input = screen.pending + String.fromCharCode(...bytes);
    screen.pending = '';
    for (let i = 0; i < input.length; ++i) {
      const c = input[i];
      if (c === '\x1b') {
        const sequence = /^\x1b\[([0-9;]*)([A-Za-z])/.exec(input.slice(i));
        if (!sequence) {
          screen.pending = input.slice(i);
          break;
        }
        if (sequence[2] === 'm') selectGraphicRendition(sequence[1] || '0');
        else if (sequence[2] === 'H') { screen.row = 0; screen.column = 0; }
        else if (sequence[2] === 'J') clearScreen();
        i += sequence[0].length - 1;
      } else if (c === '\n') {
        newLine();
      } else if (c === '\r') {
        screen.column = 0;
      } else {
        if (screen.column === Columns) newLine();
        screen.cells[screen.row][screen.column++] = [c, screen.attribute];
      }
    }
    renderText();
  }

  function renderText() {
    text.replaceChildren();
    screen.cells.forEach((cells, row) => {
      let run = '', attribute = -1;
      const flush = () => {
        if (!run) return;
        const span = document.createElement('span');
        span.className = 'f' + (attribute & 0x0F) + ' b' + ((attribute >> 4) & 7);
        span.textContent = run;
        text.append(span);
      };
      for (const [c, a] of cells) {
        if (a !== attribute) { flush(); run = ''; attribute = a; }
        run += c;
      }
      flush();
      if (row < Rows - 1) text.append('\n');
    });
  }

  function showPicture(shown) {
    view.hidden = !shown;
    text.hidden = shown;
    layOut();
  }

  function toBase64(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  }

  // The latest captures, frame number to the canvas's pixels at that frame, for the tests
  // (VelorinPage.captured). Older ones are let go, so that a script of many captures holds
  // little memory; state.capturesDropped counts them.
  const HeldCaptures = 8;
  const captures = new Map();

  // The canvas's pixels, red, green and blue, in base 64.
  function pixels() {
    return rgbBase64(sourceContext.getImageData(0, 0, Width, Height).data);
  }

  function rgbBase64(pixels) {
    const rgb = new Uint8Array(Width * Height * 3);
    for (let i = 0, j = 0; i < pixels.length; i += 4, j += 3) {
      rgb[j] = pixels[i];
      rgb[j + 1] = pixels[i + 1];
      rgb[j + 2] = pixels[i + 2];
    }
    return toBase64(rgb);
  }

  function capture(frame, rgba) {
    putFrame(rgba);
    // Read back at once but encoded when asked, so that a capture costs the program little time.
    captures.set(frame, sourceContext.getImageData(0, 0, Width, Height).data);
    if (captures.size > HeldCaptures) {
      captures.delete(captures.keys().next().value);
      ++state.capturesDropped;
    }
  }

  function captured() {
    const frames = {};
    for (const [frame, data] of captures)
      frames[frame] = rgbBase64(data);
    return frames;
  }

  function locks(flags) {
    const rotation = element('rotation'), drawing = element('drawing');
    const rotationStopped = (flags & NumLockBit) !== 0, drawingStopped = (flags & ScrollLockBit) !== 0;
    rotation.setAttribute('aria-pressed', rotationStopped);
    rotation.textContent = rotationStopped ? 'Start rotation' : 'Stop rotation';
    drawing.setAttribute('aria-pressed', drawingStopped);
    drawing.textContent = drawingStopped ? 'Start drawing' : 'Stop drawing';
  }

  // The chooser's options, one per program, then the query's choice in the bar.
  function programs(list) {
    facts = list;
    const chooser = element('program');
    chooser.replaceChildren(...facts.map((program) => {
      const option = document.createElement('option');
      option.value = option.textContent = program.name;
      return option;
    }));
    showQueryInBar();
  }

  function started(program) {
    const anyKeyEnds = factsOf(program).anyKeyEnds;
    state.program = program;
    state.anyKeyEnds = anyKeyEnds;
    element('program').value = program;
    element('warm').checked = query.get('design') === 'warm';
    element('warm').disabled = !takesDesign(program);
    view.title = anyKeyEnds ? 'A tap ends the program, as any key does' : '';
    showKeys(anyKeyEnds);
  }

  // The on-screen keys for touch screens: the program's own keys, or one for any key.
  function showKeys(anyKeyEnds) {
    for (const key of element('keys').querySelectorAll('button'))
      key.hidden = (key.id === 'any-key') !== anyKeyEnds;
    element('keys').hidden = false;
  }

  function ended(code, fellBehind) {
    state.exitCode = code;
    state.fellBehind = fellBehind;
    showPicture(false);
    for (const id of ['rotation', 'drawing', 'break']) element(id).disabled = true;
    element('keys').hidden = true;
    element('again').hidden = false;
  }

  function fail(message) {
    state.failure = message;
    const shown = element('message');
    shown.textContent = message;
    shown.hidden = false;
    for (const id of ['rotation', 'drawing', 'break']) element(id).disabled = true;
  }

  // The bar shows what the query asks for, also where the page cannot run it: no program for
  // a name it does not know, rather than one it did not run (nor what a reload would restore).
  function showQueryInBar() {
    const select = element('program'), name = query.get('program');
    const chosen = name === null ? (facts.find((program) => program.isDefault) || facts[0] || {}).name : name;
    select.selectedIndex = [...select.options].findIndex((option) => option.value === chosen);
    select.dispatchEvent(new Event('change'));
    element('warm').checked = query.get('design') === 'warm';
  }

  // Page buttons keep no focus, so the keys typed afterwards go to the PC alone.
  for (const button of document.querySelectorAll('button'))
    button.addEventListener('mousedown', (event) => event.preventDefault());
  // Keys typed into the chooser are the chooser's.
  for (const type of ['keydown', 'keyup'])
    element('chooser').addEventListener(type, (event) => event.stopPropagation());
  element('program').addEventListener('change', () => {
    element('warm').disabled = !takesDesign(element('program').value);
  });
  element('rotation').addEventListener('click', () => Module._VelorinToggleLock(0));
  element('drawing').addEventListener('click', () => Module._VelorinToggleLock(1));
  element('break').addEventListener('click', () => Module._VelorinBreak());
  for (const key of element('keys').querySelectorAll('button'))
    key.addEventListener('click', () => Module._VelorinKey(Number(key.dataset.scan)));
  view.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    Module._VelorinTap();
  });
  element('fullscreen').addEventListener('click', () => stage.requestFullscreen && stage.requestFullscreen());
  element('again').addEventListener('click', () => location.reload());
  window.addEventListener('resize', layOut);
  document.addEventListener('fullscreenchange', layOut);
  clearScreen();
  showQueryInBar();
  layOut();

  if (query.has('static')) {
    // A still picture, each pixel's colour its row and column, drawn as the program's are.
    const still = new Uint8Array(Width * Height * 4);
    for (let y = 0; y < Height; ++y)
      for (let x = 0; x < Width; ++x)
        still.set([x & 0xFF, y, (x ^ y) & 0xFF, 255], (y * Width + x) * 4);
    showPicture(true);
    const present = () => {
      putFrame(still);
      requestAnimationFrame(present);
    };
    requestAnimationFrame(present);
  } else {
    const script = document.createElement('script');
    script.src = 'velorin.js';
    script.addEventListener('error', () => fail("The page's program, velorin.js, did not load: tools/run-web builds it"));
    document.body.append(script);
  }

  return { putFrame, capture, captured, pixels, showPicture, console: takeConsole, locks, programs, started, ended,
           fail, query: () => location.search.slice(1),
           state, textRows: () => screen.cells.map((cells) => cells.map(([c]) => c).join('').trimEnd()),
           textAttributes: () => screen.cells.map((cells) => cells.map(([, a]) => a)) };
})();
