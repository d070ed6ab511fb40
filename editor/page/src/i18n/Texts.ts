// Every text the page shows to the musician, in English and Japanese,
// looked up by key in the language of the "lang" preference. "{name}" is a
// placeholder filled at lookup.
export interface TextEntry {
  en: string;
  ja: string;
}

export const Texts = {
  effectChainLockLocked: {
    en: "Chain locked: patch load preserves effects",
    ja: "チェーンロック中：パッチを読み込んでもエフェクトはそのまま残ります",
  },
  effectChainLockUnlocked: {
    en: "Lock chain to preserve effects across patch loads",
    ja: "ロックすると、パッチを切り替えてもエフェクトチェーンを保持します",
  },
  effectChainCopy: { en: "Copy the entire effect chain", ja: "エフェクトチェーン全体をコピー" },
  effectChainPaste: { en: "Paste the entire effect chain", ja: "エフェクトチェーン全体をペースト" },
  moduleParamsCopy: { en: "Copy this module's parameters", ja: "このモジュールの設定をコピー" },
  moduleParamsPaste: { en: "Paste parameters into this module", ja: "このモジュールに設定をペースト" },
  clipboardCopyFailedTitle: { en: "Couldn't copy", ja: "コピーできませんでした" },
  clipboardCopyFailedBody: { en: "Failed to write to the clipboard.", ja: "クリップボードに書き込めませんでした。" },
  clipboardPasteFailedTitle: { en: "Couldn't paste", ja: "ペーストできませんでした" },
  clipboardReadFailedBody: { en: "Failed to read the clipboard.", ja: "クリップボードを読み取れませんでした。" },
  midiLearnEntryTooltip: {
    en: "Assign external MIDI CC to controls",
    ja: "外部MIDIコントローラーのCCをつまみに割り当てます",
  },
  midiLearnSetDefaultTooltip: {
    en: "Save the current MIDI map as the default for new plugin instances",
    ja: "現在のMIDIマップを、新しく立ち上げるプラグインの初期設定として保存します",
  },
  midiLearnKnobModeTooltip: {
    en: "How incoming CC values are applied to controls",
    ja: "受信したCC値をつまみにどう反映するか",
  },
  knobModeJumpDesc: { en: "Jump straight to the incoming value", ja: "受信した値へ即座に飛びます" },
  knobModePickupDesc: {
    en: "Respond after the knob passes the current value",
    ja: "コントローラーが現在値を通過してから追従します",
  },
  knobModeScalingDesc: {
    en: "Scale movement relative to the current value",
    ja: "現在値を起点に、残りの範囲へ比例して動きます",
  },
  presetSaveAs: { en: "Save as…", ja: "名前を付けて保存…" },
  presetLoad: { en: "Load patch", ja: "パッチを読み込む" },
  presetPrevInFolder: { en: "Previous in folder", ja: "フォルダ内の前のパッチ" },
  presetNextInFolder: { en: "Next in folder", ja: "フォルダ内の次のパッチ" },
  libraryReading: { en: "Reading the library…", ja: "ライブラリを読み込んでいます…" },
  toneNavPrev: { en: "Previous tone", ja: "前のトーン" },
  toneNavNext: { en: "Next tone", ja: "次のトーン" },
  toneLinked: { en: "Linked: edits mirror to both slots", ja: "リンク中：編集は両方のスロットに反映されます" },
  toneUnlinked: { en: "Unlinked: edit slots independently", ja: "リンク解除：スロットを個別に編集します" },
  expandTones: {
    en: "Expand: edit Upper and Lower simultaneously",
    ja: "展開：アッパーとロワーを並べて同時に編集",
  },
  collapseTones: {
    en: "Collapse: switch Upper / Lower with tabs",
    ja: "折りたたみ：アッパー／ロワーをタブで切り替え",
  },
  expandTonesUnavailable: {
    en: "Screen too short to expand — use the Upper / Lower tabs instead",
    ja: "画面の高さが足りないため展開できません — アッパー／ロワーのタブを使ってください",
  },
  resize: { en: "Resize", ja: "リサイズ" },
  flowOverlayToggleOn: { en: "Signal flow overlay: ON", ja: "信号フロー オーバーレイ: ON" },
  flowOverlayToggleOff: {
    en: "Signal flow overlay: OFF  (click to enable)",
    ja: "信号フロー オーバーレイ: OFF  (クリックで有効化)",
  },
  manualTooltip: { en: "User Manual", ja: "ユーザーマニュアル" },
  manualOnline: { en: "Online manual", ja: "オンラインマニュアル" },
  manualPdf: { en: "Open PDF manual", ja: "PDFマニュアルを開く" },
  dialogOk: { en: "OK", ja: "OK" },
  dialogCancel: { en: "Cancel", ja: "キャンセル" },
  dialogContinue: { en: "Continue", ja: "続行" },
  sysexDumpErrorTitle: { en: "MIDI dump failed", ja: "MIDIダンプに失敗しました" },
  sysexDumpErrorContent: { en: "Failed to build APR sequence.", ja: "APRメッセージ列を作成できませんでした。" },
  sysexImportErrorTitle: { en: "SysEx import error", ja: "SysExインポートエラー" },
  sysexImportPayloadEmpty: {
    en: "Failed to receive import payload from host.",
    ja: "ホストからインポート用のデータを受け取れませんでした。",
  },
  sysexImportNoDat: {
    en: "No MKS-80 DAT messages found in file.",
    ja: "このファイルにはMKS-80のDATメッセージが含まれていません。",
  },
  sysexImportForeignManufacturer: {
    en: "SysEx messages were found, but the manufacturer ID is not Roland (found: {ids}). This file is not a Roland MKS-80 bulk dump.",
    ja: "SysExメッセージはありますが、メーカーIDがRolandではありません（検出: {ids}）。Roland MKS-80のバルクダンプではないファイルです。",
  },
  sysexImportNoDatInSysex: {
    en: "SysEx messages were found, but none of them is an MKS-80 bulk dump (DAT) or patch dump (APR) message.",
    ja: "SysExメッセージはありますが、MKS-80のバルクダンプ（DAT）やパッチダンプ（APR）は含まれていません。",
  },
  sysexImportIprOnly: {
    en: "This file contains only MKS-80 individual parameter changes (IPR) — e.g. a recording of knob movements. It does not contain complete patch data that can be imported.",
    ja: "このファイルにはMKS-80の個別パラメーター変更（IPR）しか含まれていません（つまみ操作を記録したものなど）。インポートできる完全なパッチデータはありません。",
  },
  sysexImportAprUnusable: {
    en: "MKS-80 patch dump (APR) messages were found, but no complete patch could be reconstructed. The file may be truncated or corrupted.",
    ja: "MKS-80のパッチダンプ（APR）は見つかりましたが、完全なパッチを復元できませんでした。ファイルが途中で切れているか、壊れている可能性があります。",
  },
  sysexImportDatUnusable: {
    en: "MKS-80 DAT messages were found, but no valid patch data could be decoded. The file may be corrupted.",
    ja: "MKS-80のDATメッセージは見つかりましたが、有効なパッチデータを読み取れませんでした。ファイルが壊れている可能性があります。",
  },
  sysexImportDecodeFailed: { en: "Decode failed: {err}", ja: "デコードに失敗しました: {err}" },
  sysexImportWriteFailed: { en: "Failed to write files.", ja: "ファイルを書き込めませんでした。" },
  sysexImportCompleteTitle: { en: "SysEx import complete", ja: "SysExインポート完了" },
  sysexImportIncompleteTitle: { en: "SysEx import incomplete", ja: "SysExインポート(一部失敗)" },
  sysexImportPartlyFailed: {
    en: "{f} patches could not be written.",
    ja: "{f} 個のパッチを書き込めませんでした。",
  },
  sysexImportCompleteContent: {
    en: "Wrote {p} patches.\nFolder: {patchDir}",
    ja: "{p} 個のパッチを書き出しました。\nフォルダ: {patchDir}",
  },
  sysexExportErrorTitle: { en: "SysEx export error", ja: "SysExエクスポートエラー" },
  sysexExportEncodeFailed: { en: "Encode failed: {err}", ja: "エンコードに失敗しました: {err}" },
  sysexExportFailedFallback: { en: "Export failed.", ja: "エクスポートに失敗しました。" },
  sysexImportFailedFallback: { en: "Import failed.", ja: "インポートに失敗しました。" },
  sysexExportCompleteTitle: { en: "SysEx export complete", ja: "SysExエクスポート完了" },
  sysexExportCompleteContent: { en: "Wrote to {path}.", ja: "{path} に書き出しました。" },
  sysexExportCurrentPatch: { en: "Save current patch as .mid", ja: "現在のパッチを .mid で保存" },
  sysexExportBankBuilder: { en: "Create .mid with Bank Builder…", ja: "バンクビルダーで .mid を作成…" },
  bankBuilderTitle: {
    en: "Bank Builder — MKS-80 8 bank (64 patches + 64 tones)",
    ja: "バンクビルダー — MKS-80 8バンク（64パッチ＋64トーン）",
  },
  bankBuilderDesc: {
    en: "Choose up to 32 patches (11–48). Each fills two tone slots (Upper/Lower). Slots 51–88 are dummy (Init).",
    ja: "パッチを最大32個（11〜48）選んでください。1パッチにつきトーンスロットを2つ（アッパー／ロワー）使います。51〜88はダミー（Init）になります。",
  },
  bankBuilderColPatch: { en: "PATCH", ja: "パッチ" },
  bankBuilderColTone: { en: "TONE", ja: "トーン" },
  bankBuilderInit: { en: "Init", ja: "Init" },
  bankBuilderDummy: { en: "Dummy", ja: "ダミー" },
  bankBuilderResetToInit: { en: "Reset to Init", ja: "Initに戻す" },
  bankBuilderCreate: { en: "Create .mid", ja: ".mid を作成" },
  bankBuilderInitMissing: {
    en: "Init patch could not be loaded. Cannot build the bank.",
    ja: "Initパッチを読み込めないため、バンクを作成できません。",
  },
  presetErrorTitle: { en: "Preset error", ja: "プリセットエラー" },
  presetErrorFallback: { en: "Preset operation failed.", ja: "プリセットの操作に失敗しました。" },
  sysexImportFromFile: { en: "From file…", ja: "ファイルから…" },
  sysexImportFromHardware: { en: "From MKS-80…", ja: "MKS-80から…" },
  mksBulkDumpWaitingTitle: { en: "Waiting for MKS-80", ja: "MKS-80の応答を待っています" },
  mksBulkDumpWaitingContent: {
    en: "Sent a bulk dump request (RQF) to MKS-80. Waiting for response…\n\nIf nothing arrives within 5 seconds, the request will time out.",
    ja: "MKS-80にバルクダンプ要求（RQF）を送りました。応答を待っています…\n\n5秒以内に何も届かない場合はタイムアウトします。",
  },
  mksBulkDumpReceivedTitle: { en: "MKS-80 bulk dump received", ja: "MKS-80のバルクダンプを受信しました" },
  mksBulkDumpReceivedContent: {
    en: "Received {n} DAT messages from MKS-80. Choose how to save:",
    ja: "MKS-80から {n} 個のDATメッセージを受信しました。保存形式を選んでください:",
  },
  mksBulkDumpChoicePatchTone: { en: "Patch files (.onp)", ja: "パッチファイル (.onp)" },
  mksBulkDumpChoiceMid: { en: "MIDI File (.mid)", ja: "MIDIファイル (.mid)" },
  mksBulkDumpErrorTitle: { en: "MKS-80 bulk dump error", ja: "MKS-80バルクダンプエラー" },
  mksBulkDumpTimeoutMessage: {
    en: "MKS-80 did not respond within 5 seconds.\n\nCheck:\n• MKS-80 is powered on\n• MIDI cables are connected to this plug-in / standalone’s MIDI in & out\n• MIDI FUNCTION is set to III\n• MIDI channel matches MKS-80’s Basic Channel",
    ja: "MKS-80から5秒以内に応答がありませんでした。\n\n確認してください:\n• MKS-80の電源が入っている\n• MIDIケーブルがこのプラグイン／スタンドアロンのMIDI IN・OUTにつながっている\n• MIDI FUNCTIONがIIIになっている\n• MIDIチャンネルがMKS-80のベーシックチャンネルと一致している",
  },
  mksBulkDumpFailedFallback: { en: "Bulk dump request failed.", ja: "バルクダンプ要求に失敗しました。" },
  mksBulkDumpMidSaveCompleteTitle: { en: "MKS-80 backup saved", ja: "MKS-80のバックアップを保存しました" },
  mksBulkDumpMidSaveCompleteContent: {
    en: "Saved {n} DAT messages to:\n{path}",
    ja: "{n} 個のDATメッセージを保存しました:\n{path}",
  },
  sysexDumpFromCurrentPatch: { en: "Send current patch (APR)…", ja: "現在のパッチを送信 (APR)…" },
  sysexDumpFromMidFile: { en: "Send a .mid file to MKS-80…", ja: ".mid ファイルをMKS-80へ送信…" },
  midiPortMenuTooltip: { en: "MIDI ports for MKS-80", ja: "MKS-80用のMIDIポート" },
  midiPortInLabel: { en: "MIDI In", ja: "MIDI入力" },
  midiPortOutLabel: { en: "MIDI Out", ja: "MIDI出力" },
  midiPortNone: { en: "(none)", ja: "（なし）" },
  midiPortNoDevices: { en: "(no devices)", ja: "（デバイスなし）" },
  midiPortBusyTitle: { en: "MIDI Port", ja: "MIDIポート" },
  midiPortOpenFailed: {
    en: "The port could not be selected because it is already in use.",
    ja: "このポートは他で使用中のため選択できませんでした。",
  },
  dumpMidFilePrepareTitle: { en: "Prepare MKS-80 for bulk load", ja: "MKS-80のバルクロード準備" },
  dumpMidFilePrepareContent: {
    en: "Before continuing, set up the MKS-80 panel:\n\n  1. Set S/L (Save/Load) mode to MIDI.\n  2. Set MIDI FUNCTION to III.\n  3. Switch the MEMORY PROTECT switch to OFF.\n\nWhen ready, choose how to load:\n  • Whole memory  : hold LOAD and press EXECUTE.\n  • One bank only : hold LOAD, press the bank button to select, then press EXECUTE.\n\nClick Continue, pick the .mid / .syx file, and Ondrel will wait for the LOAD button press.",
    ja: "続行する前に、MKS-80のパネルを設定してください:\n\n  1. S/L（セーブ／ロード）モードをMIDIにする。\n  2. MIDI FUNCTIONをIIIにする。\n  3. MEMORY PROTECTスイッチをOFFにする。\n\n準備ができたら、ロード方法を選びます:\n  • メモリー全体 : LOADを押したままEXECUTEを押す。\n  • 1バンクのみ : LOADを押したままバンクボタンで選び、EXECUTEを押す。\n\n「続行」を押して .mid / .syx ファイルを選ぶと、OndrelはLOADボタンが押されるのを待ちます。",
  },
  dumpMidFileWaitingTitle: { en: "Waiting for MKS-80 LOAD", ja: "MKS-80のLOADを待っています" },
  dumpMidFileWaitingContent: {
    en: "File loaded. Ondrel is now waiting for MKS-80 to send an RQF (= you pressed LOAD + EXECUTE).\n\nThe handshake will run automatically once the request arrives.",
    ja: "ファイルを読み込みました。MKS-80からのRQF（＝LOAD＋EXECUTEの操作）を待っています。\n\n要求が届けば、ハンドシェイクは自動で進みます。",
  },
  dumpMidFileCompleteTitle: { en: "MKS-80 bulk load complete", ja: "MKS-80へのバルクロード完了" },
  dumpMidFileCompleteContent: {
    en: "Sent {n} DAT messages to MKS-80 successfully.\n\nWhen you’re done:\n  • Switch the MEMORY PROTECT switch back to ON.\n  • Return MIDI FUNCTION to I or II as needed.",
    ja: "MKS-80へ {n} 個のDATメッセージを送信しました。\n\n作業が終わったら:\n  • MEMORY PROTECTスイッチをONに戻してください。\n  • 必要に応じてMIDI FUNCTIONをIかIIに戻してください。",
  },
  dumpMidFileErrorTitle: { en: "Bulk load to MKS-80 failed", ja: "MKS-80へのバルクロードに失敗しました" },
  dumpMidFileFailedFallback: { en: "Bulk load failed.", ja: "バルクロードに失敗しました。" },
} satisfies Record<string, TextEntry>;

export type TextKey = keyof typeof Texts;
export type Lang = "en" | "ja";

// Replaces each "{name}" that has a value; leaves the others as they are.
export function fillPlaceholders(text: string, values: Record<string, string | number> = {}): string {
  return text.replace(/\{(\w+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole,
  );
}

export function lookupText(key: TextKey, lang: Lang, values?: Record<string, string | number>): string {
  const entry: TextEntry = Texts[key];
  return fillPlaceholders(lang === "ja" ? entry.ja : entry.en, values);
}

// Texts of one language, looked up by key.
export type TextFn = (key: TextKey, values?: Record<string, string | number>) => string;

export const textsIn =
  (lang: Lang): TextFn =>
  (key, values) =>
    lookupText(key, lang, values);

export const englishText: TextFn = textsIn("en");
