<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>RimoPlayerWindow</name>
    <message>
        <source>About Rimo Player</source>
        <translation>Rimo プレーヤーについて</translation>
    </message>
    <message>
        <source>&lt;h2&gt;Rimo Player ($Rev: 311 $)&lt;/h2&gt;&lt;p&gt;Demo Application for DAX sensor&lt;/p&gt;&lt;p&gt;Report bugs to &amp;lt;bugs@rimo-player.invalid&amp;gt;&lt;/p&gt;</source>
        <translation>&lt;h2&gt;Rimo プレーヤー ($Rev: 311 $)&lt;/h2&gt;&lt;p&gt;DAX センサーのデモアプリケーション&lt;/p&gt;&lt;p&gt;不具合の報告先: &amp;lt;bugs@rimo-player.invalid&amp;gt;&lt;/p&gt;</translation>
    </message>
    <message>
        <source>RIMO Log file</source>
        <translation>RIMO ログファイル</translation>
    </message>
    <message>
        <source>Log files (*.txt *.log)</source>
        <translation>ログファイル (*.txt *.log)</translation>
    </message>
</context>
<context>
    <name>RimoPlayerWindowForm</name>
    <message>
        <source>Rimo Player</source>
        <translation>Rimo プレーヤー</translation>
    </message>
    <message>
        <source>Log file</source>
        <translation>ログファイル</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>再読み込み</translation>
    </message>
    <message>
        <source>dummy</source>
        <translation>ダミー</translation>
    </message>
    <message>
        <source>Continuous Play</source>
        <translation>連続再生</translation>
    </message>
    <message>
        <source>Next Data</source>
        <translation>次のデータ</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;Load</source>
        <translation>読み込み(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>バージョン情報(&amp;A)</translation>
    </message>
</context>
</TS>
